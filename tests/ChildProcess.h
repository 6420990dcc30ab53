#pragma once

#include <string>
#include <vector>

namespace rivulist::testing {

// How a child process ended.
struct ChildEnd {
  int status = -1;  // its exit status, or -1 when a signal ended it
  int signal = 0;   // the signal that ended it, or 0
};

// Runs `argv` (looked up on the PATH) in `folder`, or here when it is
// empty, with no display to open a window on. Standard output is thrown
// away; standard error goes to the file `errPath`, or is thrown away too
// when it is empty. A run that hangs is killed after a minute.
ChildEnd RunChild(const std::vector<std::string>& argv, const std::string& folder = {},
                  const std::string& errPath = {});

}  // namespace rivulist::testing
