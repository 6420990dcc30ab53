#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ChangeWatch.h"

namespace rivulist {

// Which folders of which roots each of the system's watches covers. One
// watch may cover several places: a folder reached through a link as well
// as by its own path, a folder moved within the tree until its old place is
// forgotten, a folder inside a root that lies inside another root.
class WatchedFolders {
 public:
  // A root's folder at `below` (the core's form, "" for the root), or the
  // folder its playlists go into when that is no folder of its tree.
  struct Place {
    std::size_t root = 0;
    std::string below;
    bool destination = false;
  };

  explicit WatchedFolders(ChangeWatch& watch) : watch_(watch) {}

  // Watches the folder at `path`, root `root`'s folder at `below`. Safe from
  // several threads. Once the system's limit is reached nothing more is
  // asked of it: every later folder is refused as that one was.
  WatchAdded Add(std::size_t root, const std::string& path, std::string_view below, std::string& reason);
  WatchAdded AddDestination(std::size_t root, const std::string& path, std::string& reason);

  // The places a watch covers; empty for one no longer known.
  std::vector<Place> PlacesOf(std::uint64_t id) const;

  // The watch ended of itself: its places are gone.
  void Ended(std::uint64_t id);

  // Stops watching root `root`'s places at and below `below` that `keep`
  // does not keep; a watch left covering nothing is removed.
  void Forget(std::size_t root, const std::string& below, const std::function<bool(std::string_view)>& keep);

  // Before a whole walk of `root` again: every place it adds is marked, and
  // EndRound stops watching the root's places it did not add again.
  void BeginRound(std::size_t root);
  void EndRound(std::size_t root);

 private:
  struct Watched {
    std::uint64_t id = 0;
    std::uint64_t round = 0;
  };
  // A place as the watch's list holds it: its path is the key in its root's
  // map, which does not move.
  struct Covered {
    std::size_t root = 0;
    const std::string* below = nullptr;
    bool destination = false;
  };
  struct Root {
    std::map<std::string, Watched, std::less<>> places;
    std::uint64_t round = 0;
  };

  WatchAdded AddLocked(std::size_t root, const std::string& path, std::string_view below, bool destination,
                       std::string& reason);
  void Drop(Root& owner, std::map<std::string, Watched, std::less<>>::iterator at);
  Root& RootAt(std::size_t root, bool destination);

  ChangeWatch& watch_;
  mutable std::mutex mutex_;
  std::vector<Root> roots_;
  // Each root's destination, where it is watched on its own, by its own
  // place key, apart from the folders of the tree.
  std::vector<Root> destinations_;
  std::unordered_map<std::uint64_t, std::vector<Covered>> byId_;
  bool limitReached_ = false;
  std::string limitReason_;
};

}  // namespace rivulist
