#pragma once

#include <string_view>

#include "shell/Program.h"

namespace rivulist {

// The console of a window program: the standard handles when they were
// given (output redirected), else the console of the program that started
// this one, when there is one to attach to. Without either, text goes
// nowhere, but what the user asked for (--help) shows in a message box.
// The program joins its starter's console either way, so the console's
// stop requests reach it.
class WindowsConsole final : public Console {
 public:
  WindowsConsole();
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;
  ~WindowsConsole() override;

  void Out(std::string_view text) override;
  void Err(std::string_view text) override;
  bool ErrIsTerminal() override { return errIsTerminal_; }
  void Answer(std::string_view text) override;

 private:
  void* out_ = nullptr;
  void* err_ = nullptr;
  // Handles this console opened itself and must close.
  void* ownOut_ = nullptr;
  void* ownErr_ = nullptr;
  bool errIsTerminal_ = false;
};

}  // namespace rivulist
