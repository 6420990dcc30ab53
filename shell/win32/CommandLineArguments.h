#pragma once

#include <string>
#include <vector>

namespace rivulist {

// The arguments of this process after the program's own name, split from
// the UTF-16 command line and each converted to UTF-8 on its own.
std::vector<std::string> CommandLineArguments();

}  // namespace rivulist
