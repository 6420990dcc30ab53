#include "shell/win32/Console.h"

#include <windows.h>

#include "shell/win32/Dialogs.h"

namespace rivulist {

namespace {

bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

HANDLE OpenConsoleOutput() {
  return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

void WriteAll(HANDLE handle, std::string_view text) {
  if (!Usable(handle)) return;
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace

WindowsConsole::WindowsConsole() {
  out_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
  err_ = ::GetStdHandle(STD_ERROR_HANDLE);
  // Joined even when both outputs are redirected (`rivulist M >log 2>&1`
  // from a script): only a program on the console gets its Ctrl-C,
  // Ctrl-Break and close, which must stop the run. A program already on a
  // console is refused with ERROR_ACCESS_DENIED and stays on it.
  const bool onConsole = ::AttachConsole(ATTACH_PARENT_PROCESS) || ::GetLastError() == ERROR_ACCESS_DENIED;
  if (onConsole && (!Usable(out_) || !Usable(err_))) {
    // A window program gets no standard handles of its own from a console
    // it attaches to later: open the console's output for the missing ones.
    if (!Usable(out_)) out_ = ownOut_ = OpenConsoleOutput();
    if (!Usable(err_)) err_ = ownErr_ = OpenConsoleOutput();
  }
  DWORD mode = 0;
  if (Usable(err_) && ::GetConsoleMode(err_, &mode)) {
    // The status line is rewritten with VT sequences; a console that takes
    // none shows no status line.
    errIsTerminal_ = ::SetConsoleMode(err_, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    ::SetConsoleOutputCP(CP_UTF8);
  }
}

WindowsConsole::~WindowsConsole() {
  if (Usable(ownOut_)) ::CloseHandle(ownOut_);
  if (Usable(ownErr_)) ::CloseHandle(ownErr_);
}

void WindowsConsole::Out(std::string_view text) { WriteAll(out_, text); }

void WindowsConsole::Err(std::string_view text) { WriteAll(err_, text); }

void WindowsConsole::Answer(std::string_view text) {
  if (Usable(out_)) {
    WriteAll(out_, text);
  } else {
    ShowText(text);
  }
}

}  // namespace rivulist
