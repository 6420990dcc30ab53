#pragma once

#include <string>
#include <vector>

#include "playlist/BuildSettings.h"

namespace rivulist {

struct CommandLine {
  enum class Mode {
    Window,   // no arguments: the user works in the window
    Build,    // build the folders and exit
    Help,
    Version,
  };
  Mode mode = Mode::Window;
  // Every argument that may name a folder, in order; options removed.
  std::vector<std::string> folders;
  BuildSettings settings;
};

// Reads the arguments after the program's name. "--no-bom" before a "--"
// drops the byte-order mark; "--" ends the options; "--help", "-h" and
// "--version" count only as the sole argument, so a folder of that name
// can still be given along with others.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
std::string VersionText();

}  // namespace rivulist
