#pragma once

#include <atomic>
#include <string_view>

namespace rivulist {

// The user's requests to stop the program: SIGINT (Ctrl-C), SIGTERM and
// SIGHUP on Linux; Ctrl-C, Ctrl-Break and closing the console on Windows.
// While a run is going on, a request only sets a flag, so the run can stop
// as an error stops it and remove what it staged; at any other moment the
// request ends the program at once, as it would without a handler.

// Installs the handlers. The program entry calls it once, first.
void CatchStopRequests();

// Set, and never cleared, once a request came.
const std::atomic<bool>& StopRequested();

// Marks a run going on for as long as it lives; several may live at once.
class RunGoingOn {
 public:
  RunGoingOn();
  RunGoingOn(const RunGoingOn&) = delete;
  RunGoingOn& operator=(const RunGoingOn&) = delete;
  ~RunGoingOn();
};

// Writes `line` to the standard error, then ends the program as the request
// that came would have ended it (its default action, so a shell sees
// 128 + the signal). Only for when StopRequested() is set.
[[noreturn]] void EndAsStopRequested(std::string_view line = {});

}  // namespace rivulist
