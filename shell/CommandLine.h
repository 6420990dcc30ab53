#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/PathStyle.h"
#include "playlist/BuildSettings.h"

namespace rivulist {

struct CommandLine {
  enum class Mode {
    Window,  // no arguments: the user works in the window
    Build,   // build the folders and exit
    Help,
    Version,
    UsageError,  // `error` says what is wrong
  };
  Mode mode = Mode::Window;
  // Every argument that may name a folder, in order; options removed.
  std::vector<std::string> folders;
  // Arguments among `folders` that begin with '-' but are no option this
  // program knows, with the error each gives unless it names an existing
  // folder. Only the file system can tell, so the parser leaves it open.
  struct Doubtful {
    std::string argument;
    std::string error;
  };
  std::vector<Doubtful> doubtful;
  BuildSettings settings;
  bool verbose = false;
  // No status line and no summary; errors are still said.
  bool quiet = false;
  bool prune = false;
  // After the run, keep the playlists current until stopped; a change is
  // taken once none came for `settle`, and a root whose changes cannot all
  // be seen is walked again every `poll`.
  bool watch = false;
  std::chrono::milliseconds settle{2000};
  std::chrono::milliseconds poll{300000};
  bool settleGiven = false;
  bool pollGiven = false;
  // The folder every playlist is written into instead of its root; empty
  // for the roots themselves.
  std::string into;
  std::string error;
};

// Reads the arguments after the program's name. Before a "--" the options
// may come in any order among the folders, short ones grouped ("-nv",
// "-vj4"); "--" ends the options. "--help", "-h" or "--version" anywhere
// before it asks for that text and nothing else, whatever else the line
// holds; the first of them counts. So does "/?" for the program whose paths
// are in the Windows `style`, where no folder may bear that name; on Linux
// it is a folder's. Otherwise a bad value ("-j 0"), or options without any
// folder, make the whole line a usage error. `defaults` are the settings
// before any option: each program entry gives its platform's (whether a
// playlist starts with the byte-order mark). `style` also decides what a
// GLOB may hold.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const BuildSettings& defaults = {},
                             PathStyle style = PathStyle::Posix);

// The line that follows every usage error.
inline constexpr const char* kUsageHint = "Try 'rivulist --help'.";

// The help; it names the default of `defaults` where an option sets it, and
// what stops a run in the words of the system whose paths are in `style`.
std::string UsageText(const BuildSettings& defaults, PathStyle style = PathStyle::Posix);
std::string VersionText();

}  // namespace rivulist
