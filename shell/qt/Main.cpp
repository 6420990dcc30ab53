#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/StopRequests.h"
#include "shell/Program.h"
#include "shell/qt/ByteOrderMark.h"
#include "shell/qt/WindowModule.h"

namespace {

class StandardStreams final : public rivulist::Console {
 public:
  void Out(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
  void Flush() override { std::fflush(stdout); }
  void Err(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
    // A status line without a line end would wait in a buffer.
    std::fflush(stderr);
  }
  bool ErrIsTerminal() override { return ::isatty(STDERR_FILENO) == 1; }
};

// The folder the program's own file is in, from the system rather than
// from how it was started: argv[0] and the PATH are the caller's to set.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

// The window's entry: the module beside the program (the build tree), or
// where the install put it. Every symbol is bound as it loads, so a module
// that does not fit this program fails here, not in the middle of a run.
// It stays loaded until the program ends: Qt is not made to be unloaded.
RivulistRunWindowFunction LoadWindow(std::string& failure) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    failure = "the program's own folder is unknown";
    return nullptr;
  }
  for (const char* place : {RIVULIST_WINDOW_MODULE_FILE, RIVULIST_WINDOW_MODULE_INSTALLED}) {
    const std::string path = folder + place;
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      failure = ::dlerror();
      return nullptr;
    }
    void* entry = ::dlsym(module, RIVULIST_WINDOW_ENTRY);
    if (entry == nullptr) {
      failure = ::dlerror();
      return nullptr;
    }
    return reinterpret_cast<RivulistRunWindowFunction>(entry);
  }
  failure = "neither " + folder + RIVULIST_WINDOW_MODULE_FILE + " nor " + folder + RIVULIST_WINDOW_MODULE_INSTALLED +
            " is there";
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  rivulist::CatchStopRequests();
  StandardStreams console;
  const auto fileSystem = rivulist::MakeNativeFileSystem();
  // Before any window exists: a run that succeeds needs no display.
  rivulist::BuildSettings defaults;
  defaults.byteOrderMark = rivulist::kByteOrderMarkByDefault;
  const rivulist::ProgramOutcome outcome =
      rivulist::RunCommandLine(*fileSystem, std::vector<std::string>(argv + 1, argv + argc), console, defaults);
  if (outcome.stopped) rivulist::EndAsStopRequested();
  if (outcome.next == rivulist::ProgramOutcome::Next::Exit) return outcome.status;
  std::string failure;
  const RivulistRunWindowFunction runWindow = LoadWindow(failure);
  if (runWindow == nullptr) {
    console.Err("rivulist: cannot load the window: " + failure + "; give a FOLDER to run without one\n");
    return 1;
  }
  return runWindow(argc, argv, *fileSystem, outcome, console);
}
