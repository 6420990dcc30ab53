#pragma once

#include <functional>
#include <string>
#include <unordered_set>

#include "platform/FileSystem.h"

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

// Removes the stale playlists from `root` (which ends in a separator), all
// through `folder`, the root as the run opened it: the files directly in
// it that end in the playlist extension, are not in `written` (names this
// run wrote there), hold lines this program would write, every one a path
// below the root in either program's layout, and whose every line leads to
// nothing below the root any more. Anything else is kept. A dry run removes
// nothing and reports the same.
void PruneStalePlaylists(FileSystem& fileSystem, PlaylistFolder& folder, const std::string& root,
                         const std::unordered_set<std::string>& written, bool dryRun, const PruneReport& report);

}  // namespace rivulist
