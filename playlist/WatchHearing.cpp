/*
 * Counts the watch's own playlist writes and removals by file name as they are reported, so that
 * changes coming back from the system can be matched against them.
 */
#include "playlist/WatchHearing.h"

#include "playlist/PathRules.h"

namespace rivulist {

void WatchHearing::PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                                const std::string& reason) {
  if (outcome == WriteOutcome::Created || outcome == WriteOutcome::Replaced) {
    ++written;
    ++arrivals_[std::string(LastNamePart(path, style_))];
  }
  RelayObserver::PlaylistDone(label, path, outcome, reason);
}

void WatchHearing::PlaylistRemoved(const std::string& name) {
  ++departures_[name];
  RelayObserver::PlaylistRemoved(name);
}

bool WatchHearing::Own(FolderChange::Kind kind, const std::string& name) {
  if (kind != FolderChange::Kind::Arrived && kind != FolderChange::Kind::Left) return false;
  auto& made = kind == FolderChange::Kind::Arrived ? arrivals_ : departures_;
  const auto at = made.find(name);
  if (at == made.end()) return false;
  // Each match uses up one count: after two writes of the same name, two arrivals are the watch's
  // own and a third is not.
  if (--at->second == 0) made.erase(at);
  return true;
}

void WatchHearing::Begin() {
  written = 0;
  arrivals_.clear();
  departures_.clear();
}

}  // namespace rivulist
