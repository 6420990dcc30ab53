#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "platform/ChangeWatch.h"
#include "platform/PathStyle.h"
#include "playlist/BuildObserver.h"

namespace rivulist {

// Hears every report on its way to the caller's observer: counts what an
// update wrote, and keeps the names the watch itself put in place or
// removed, whose changes are no one else's.
class WatchHearing final : public RelayObserver {
 public:
  WatchHearing(BuildObserver* next, PathStyle style) : RelayObserver(next), style_(style) {}

  void PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                    const std::string& reason) override;
  void PlaylistRemoved(const std::string& name) override;

  // Whether this change of the playlist `name` is one the watch made: each
  // write is seen once as the file arriving, each removal once as it
  // leaving.
  bool Own(FolderChange::Kind kind, const std::string& name);

  // Before an update: whatever the last one made was seen by now, since no
  // change came for the settle time; a name left here saw no change at all
  // (a dry run, a folder no watch covers).
  void Begin();

  // The playlists created or replaced since Begin.
  std::size_t written = 0;

 private:
  const PathStyle style_;
  std::unordered_map<std::string, unsigned> arrivals_;
  std::unordered_map<std::string, unsigned> departures_;
};

}  // namespace rivulist
