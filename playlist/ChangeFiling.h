#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ChangeWatch.h"
#include "playlist/KnownTree.h"
#include "playlist/Run.h"
#include "playlist/Selection.h"
#include "playlist/WatchHearing.h"
#include "playlist/WatchedFolders.h"

namespace rivulist {

class RootRun;

// What a root waits to be brought up to date with.
struct Pending {
  std::set<std::string> folders;
  std::set<std::string> playlists;
  bool rerun = false;
  bool empty() const { return folders.empty() && playlists.empty() && !rerun; }
  void Add(Pending&& other) {
    folders.merge(other.folders);
    playlists.merge(other.playlists);
    rerun = rerun || other.rerun;
  }
};

struct WatchedRoot {
  RootRun* run = nullptr;
  Pending pending;
  // What an update that met an error did not bring up to date.
  Pending retry;
  // Walked again at once: its changes were lost.
  bool urgent = false;
  // Why every change is a walk of the whole root again; empty when its
  // changes are all seen.
  std::string polling;
  std::chrono::steady_clock::time_point nextPoll;
};

// Files each change the system reports to the roots it concerns, as work
// their next update is to do: the folders to walk, the playlists to write
// again, or the whole root.
class ChangeFiling {
 public:
  ChangeFiling(PathStyle style, const RunOptions& options, std::uint64_t processNumber, WatchedFolders& book,
               WatchHearing& hearing);

  // Whether the change concerns any of `roots` (by their places in the book
  // of watches), whose trees are `trees`.
  bool File(const FolderChange& change, std::vector<WatchedRoot>& roots, const std::vector<KnownTree*>& trees);

 private:
  bool FileAt(WatchedRoot& root, const WatchedFolders::Place& place, const FolderChange& change);
  bool StagedByThisRun(const std::string& path) const;
  bool IsPlaylistName(const std::string& name) const;

  const PathStyle style_;
  const std::string extension_;
  const Selection selection_;
  const std::string prefix_;
  WatchedFolders& book_;
  WatchHearing& hearing_;
};

}  // namespace rivulist
