#include "shell/CommandLine.h"

#ifndef RIVULIST_VERSION
#define RIVULIST_VERSION "0.0.0"
#endif

namespace rivulist {

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine commandLine;
  if (arguments.empty()) return commandLine;
  if (arguments.size() == 1) {
    if (arguments[0] == "--help" || arguments[0] == "-h") {
      commandLine.mode = CommandLine::Mode::Help;
      return commandLine;
    }
    if (arguments[0] == "--version") {
      commandLine.mode = CommandLine::Mode::Version;
      return commandLine;
    }
  }
  commandLine.mode = CommandLine::Mode::Build;
  commandLine.settings.nameLengthLimit = kCommandLineNameLimit;
  bool options = true;
  for (const std::string& argument : arguments) {
    if (options && argument == "--") {
      options = false;
    } else if (options && argument == "--no-bom") {
      commandLine.settings.byteOrderMark = false;
    } else {
      commandLine.folders.push_back(argument);
    }
  }
  return commandLine;
}

std::string UsageText() {
  return "Usage: rivulist [--no-bom] [--] FOLDER...\n"
         "       rivulist\n"
         "\n"
         "Writes an M3U8 playlist for every folder below each FOLDER that directly\n"
         "holds tracks, into FOLDER itself, named after the folder it lists, then\n"
         "exits. Arguments that are not folders are passed over.\n"
         "\n"
         "Without arguments, opens a window: choose a folder from its menu, or drop\n"
         "folders onto it, and it lists the playlists it wrote. If a playlist\n"
         "cannot be written while a display is available, the error is also shown\n"
         "in a dialog, and OK opens the window.\n"
         "\n"
         "  --no-bom     write the playlists without the UTF-8 byte-order mark, for\n"
         "               players that read the mark as part of the first track\n"
         "  --           end of options: every later argument is a folder\n"
         "  -h, --help   show this text\n"
         "  --version    show the version\n"
         "\n"
         "Exit status: 0, or 1 when a playlist could not be written (unless OK in\n"
         "the dialog went on to the window), or when no display can be opened for\n"
         "the window.\n";
}

std::string VersionText() { return "rivulist " RIVULIST_VERSION "\n"; }

}  // namespace rivulist
