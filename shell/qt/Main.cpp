#include <QApplication>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "shell/Action.h"
#include "shell/CommandLine.h"
#include "shell/qt/Display.h"
#include "shell/qt/RivulistMain.h"

int main(int argc, char** argv) {
  using rivulist::CommandLine;
  const CommandLine commandLine = rivulist::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (commandLine.mode) {
    case CommandLine::Mode::Help: std::fputs(rivulist::UsageText().c_str(), stdout); return 0;
    case CommandLine::Mode::Version: std::fputs(rivulist::VersionText().c_str(), stdout); return 0;
    case CommandLine::Mode::Window: break;
    case CommandLine::Mode::Build: break;
  }
  const auto fileSystem = rivulist::MakeNativeFileSystem();
  std::optional<std::string> failure;
  if (commandLine.mode == CommandLine::Mode::Build) {
    // Before any window exists: a run that succeeds needs no display.
    try {
      rivulist::RunAction(*fileSystem, commandLine.folders, commandLine.settings);
      return 0;
    } catch (const std::exception& error) {
      failure = error.what();
    }
    // Printed even when the dialog follows, so the message outlives a
    // window system that refuses the window.
    std::fprintf(stderr, "rivulist: %s\n", failure->c_str());
  }
  if (!rivulist::DisplayAvailable()) {
    if (!failure) std::fputs("rivulist: no display to open the window on; give a FOLDER to run without one\n", stderr);
    return 1;
  }

  QApplication application(argc, argv);
  rivulist::TForm1 form(*fileSystem, {});
  form.FormCreate(failure);
  form.show();
  return application.exec();
}
