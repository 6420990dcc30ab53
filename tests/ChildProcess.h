#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace rivulist::testing {

// How a child process ended.
struct ChildEnd {
  int status = -1;  // its exit status, or -1 when a signal ended it
  int signal = 0;   // the signal that ended it, or 0
};

// Where a child's standard streams go: each to the file of that path, or
// thrown away when the path is empty.
struct ChildOutput {
  std::string outPath;
  std::string errPath;
};

// Runs `argv` (looked up on the PATH) in `folder`, or here when it is
// empty, with no display to open a window on. Standard output is thrown
// away; standard error goes to the file `errPath`, or is thrown away too
// when it is empty. A run that hangs is killed after a minute.
ChildEnd RunChild(const std::vector<std::string>& argv, const std::string& folder = {},
                  const std::string& errPath = {});

// Runs `argv` as RunChild does, its streams to `output`.
ChildEnd RunChild(const std::vector<std::string>& argv, const std::string& folder, const ChildOutput& output);

// Runs `argv` as RunChild does, its streams to `output`, and sends it
// `signal` once `after` has passed since it started (when it is still
// running then).
ChildEnd RunChildSignalled(const std::vector<std::string>& argv, const std::string& folder, const ChildOutput& output,
                           int signal, std::chrono::microseconds after);

}  // namespace rivulist::testing
