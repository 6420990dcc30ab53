#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/StopRequests.h"
#include "shell/Program.h"
#include "shell/qt/Display.h"
#include "shell/qt/RivulistMain.h"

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
  if (!rivulist::DisplayAvailable()) return rivulist::WindowUnavailable(outcome, console);

  QApplication application(argc, argv);
  // Wayland gives a window its icon and its place in the dock through the
  // desktop entry of this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("rivulist"));
  rivulist::TForm1 form(*fileSystem, {});
  form.FormCreate(outcome.failure);
  form.show();
  return application.exec();
}
