#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/BuildSettings.h"

namespace rivulist {

// Where a command-line run's text goes. Each program entry gives its own:
// the standard streams, or nothing where a Windows program has no console.
class Console {
 public:
  virtual ~Console() = default;
  virtual void Out(std::string_view text) = 0;
  virtual void Err(std::string_view text) = 0;
  // Writes out what Out was given and still waits in a buffer. The run
  // calls it before a stop request may end the program at once, which
  // would lose a buffer's lines.
  virtual void Flush() {}
  // True when the standard error is a terminal that can rewrite a line in place.
  virtual bool ErrIsTerminal() = 0;
  // Text the user asked for (--help, --version); a program without a
  // console may show it otherwise.
  virtual void Answer(std::string_view text) { Out(text); }
};

// What the program entry does once the command line has been run.
struct ProgramOutcome {
  enum class Next {
    Exit,    // exit with `status`
    Window,  // go on to the window, after the error dialog when `failure` is set
  };
  Next next = Next::Exit;
  // The exit status; with a failure, also when the dialog ends the program
  // or no window can be opened.
  int status = 0;
  // The message the error dialog shows: the line the standard error got,
  // the system's reason included, as the window's own dialog shows it.
  std::optional<std::string> failure;
  // A stop request ended the run: the program entry ends the program as the
  // request would have (EndAsStopRequested).
  bool stopped = false;
};

// Exit statuses beyond 0 and the error dialog's.
inline constexpr int kExitUsage = 2;

// Runs the command line: the whole program but for the window. Reads the
// arguments, builds, prunes, writes every report and error to `console`,
// and says what follows. Returns Window without building anything when
// there are no arguments. `defaults` are the platform's settings before
// any option (whether playlists start with the byte-order mark).
ProgramOutcome RunCommandLine(FileSystem& fileSystem, const std::vector<std::string>& arguments, Console& console,
                              const BuildSettings& defaults);

// For the program entry when the window it should open cannot be: says so
// unless the failure it was to follow was already said, and gives the exit
// status.
int WindowUnavailable(const ProgramOutcome& outcome, Console& console);

}  // namespace rivulist
