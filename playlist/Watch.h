#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/ChangeWatch.h"
#include "platform/FileSystem.h"
#include "playlist/BuildObserver.h"
#include "playlist/Run.h"

namespace rivulist {

struct WatchSettings {
  // How long no new change must come before the playlists are brought up
  // to date: a copy of an album is many changes.
  std::chrono::milliseconds settle{2000};
  // How often a root whose changes cannot all be seen is walked again.
  std::chrono::milliseconds poll{300000};
  // Why changes cannot be watched at all, when no watch is given.
  std::string noWatch;
};

// Runs the action once, exactly as RunAction does, and then keeps every
// root's playlists as a fresh run would write them, until the settings'
// stop flag is set: each change `watch` reports, once none has come for the
// settle time, brings up to date only the folders it touched and what
// depends on them. A root whose changes cannot all be seen (on a share, or
// past the system's limit of watched folders; said once) is walked again
// every poll time and after every change it still sees; every root whose
// changes were lost is walked again at once. An error in an update is said
// and the watch goes on; the next update tries again. Returns the first
// run's outcome when that built nothing; otherwise returns once stopped
// between updates, and throws RunStopped when stopped during one.
RunOutcome WatchAction(FileSystem& fileSystem, ChangeWatch* watch, const std::vector<std::string>& paths,
                       RunOptions options, const WatchSettings& settings, BuildObserver* observer);

// Seconds as the user wrote them ("300", "2.5").
std::string SecondsText(std::chrono::milliseconds time);

}  // namespace rivulist
