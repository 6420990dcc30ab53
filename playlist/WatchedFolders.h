#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ChangeWatch.h"
#include "playlist/KnownTree.h"

namespace rivulist {

// Which folders each of the system's watches covers. A root's kept tree
// holds the watches of its own folders; kept here are the few that lie
// outside every tree: a folder left out by its mark, whose mark's going
// must be seen, and a root's destination when that is no folder of its
// tree. One watch may cover several folders: one reached through a link as
// well as by its own path, one inside a root that lies inside another.
class WatchedFolders {
 public:
  // A root's folder at `below` (the core's form, "" for the root), or the
  // folder its playlists go into.
  struct Place {
    std::size_t root = 0;
    std::string below;
    bool destination = false;
  };

  explicit WatchedFolders(ChangeWatch& watch) : watch_(watch) {}

  // Watches the folder at `path`, root `root`'s folder at `below`, which a
  // walk is about to list; the watch is the folder's once Settle finds it.
  // Safe from several threads. Once the system's limit is reached nothing
  // more is asked of it: every later folder is refused as that one was.
  WatchAdded Add(std::size_t root, const std::string& path, std::string_view below, std::string& reason);
  WatchAdded AddDestination(std::size_t root, const std::string& path, std::string& reason);

  // After a walk of root `root`, whose tree is `trees[root]` (each root's
  // tree, null where none is kept): gives each folder it listed its watch,
  // keeps outside the tree a folder left out while the folder above is
  // known, and stops every watch that `released` names, or that covered a
  // place given up, once nothing covers it any more.
  void Settle(std::size_t root, const std::vector<KnownTree*>& trees, std::vector<std::uint64_t> released = {});

  // The places watch `id` covers.
  std::vector<Place> PlacesOf(std::uint64_t id, const std::vector<KnownTree*>& trees) const;

  // The watch ended of itself: nothing outside the trees is covered by it.
  void Ended(std::uint64_t id);

 private:
  struct Listed {
    std::size_t root;
    std::string below;
    std::uint64_t id;
  };

  bool Covered(std::uint64_t id, const std::vector<KnownTree*>& trees) const;

  ChangeWatch& watch_;
  mutable std::mutex mutex_;
  // Watched as listed, not yet given to their folders.
  std::vector<Listed> pending_;
  std::unordered_map<std::uint64_t, std::vector<Place>> outside_;
  std::atomic<bool> limitReached_{false};
  std::string limitReason_;
};

}  // namespace rivulist
