#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <unordered_set>

#include "platform/FileSystem.h"
#include "playlist/PlaylistFormat.h"

namespace rivulist {

struct PruneReport {
  // Called with each stale playlist's file name, once it is removed (or, in
  // a dry run, would be).
  std::function<void(const std::string& name)> removed;
  // Called with the message for each stale playlist that could not be removed.
  std::function<void(const std::string& message)> failed;
  // Called with the message for each playlist that was stale when read but
  // had been replaced by another file when its turn came; that file is kept.
  std::function<void(const std::string& message)> changed;
};

// Where a root's playlists lie, as the run opened it: `folder` at `path` (with
// its trailing separator), their lines in `format`, and the root itself,
// opened, which their lines lead into.
struct PrunePlace {
  PlaylistFolder* folder = nullptr;
  std::string path;
  const PlaylistFolder* root = nullptr;
  PlaylistFormat format;
  // When given and set, pruning ends before the next removal (RunStopped).
  const std::atomic<bool>* stop = nullptr;
};

// Removes the stale playlists of the root from `place`, all through the
// folders as the run opened them. A candidate is a file directly in it that
// ends in either extension the program writes, as the folder matches names
// (in any case where it ignores case), that is not in `written` (names this
// run wrote there), and that holds lines either program would write in some
// form for this root, every one a path below the root in either program's
// layout. It is stale when it has the format's own extension and is named
// after one of `visited` (the playlist base names of the folders the run
// visited: their set is whole), or when every line leads to nothing below
// the root any more. Anything else is kept. A dry run's folder only records
// the removals. Throws RunStopped once the place's stop flag is set; a
// removal already begun ends whole.
void PruneStalePlaylists(FileSystem& fileSystem, const PrunePlace& place,
                         const std::unordered_set<std::string>& written, const std::unordered_set<std::string>& visited,
                         const PruneReport& report);
// The same for the one file `name` there, which the caller knows no folder
// has as its playlist any more: stale when it is ours and every line leads
// to nothing.
void PruneStalePlaylist(FileSystem& fileSystem, const PrunePlace& place, const std::string& name,
                        const PruneReport& report);
// The same for playlists that lie in the root, in the default format.
void PruneStalePlaylists(FileSystem& fileSystem, PlaylistFolder& folder, const std::string& root,
                         const std::unordered_set<std::string>& written, const std::unordered_set<std::string>& visited,
                         const PruneReport& report);

}  // namespace rivulist
