/*
 * Turns the arguments into a CommandLine, prints the help or version text when asked, and hands
 * the folders to RunAction on the native file system; an exception from there becomes a message
 * and status 1.
 */
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "shell/Action.h"
#include "shell/CommandLine.h"

int main(int argc, char** argv) {
  using rivulist::CommandLine;
  const CommandLine commandLine = rivulist::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (commandLine.mode) {
    case CommandLine::Mode::Help: std::fputs(rivulist::UsageText().c_str(), stdout); return 0;
    case CommandLine::Mode::Version: std::fputs(rivulist::VersionText().c_str(), stdout); return 0;
    // Opens no window here: the usage goes to the standard error, keeping the standard output
    // empty.
    case CommandLine::Mode::Window: std::fputs(rivulist::UsageText().c_str(), stderr); return 0;
    case CommandLine::Mode::Build: break;
  }
  try {
    const auto fileSystem = rivulist::MakeNativeFileSystem();
    rivulist::RunAction(*fileSystem, commandLine.folders, commandLine.settings);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "rivulist: %s\n", error.what());
    return 1;
  }
}
