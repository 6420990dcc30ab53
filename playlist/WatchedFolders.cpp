#include "playlist/WatchedFolders.h"

#include <algorithm>

namespace rivulist {

WatchAdded WatchedFolders::Add(std::size_t root, const std::string& path, std::string_view below, std::string& reason) {
  return AddLocked(root, path, below, false, reason);
}

WatchAdded WatchedFolders::AddDestination(std::size_t root, const std::string& path, std::string& reason) {
  return AddLocked(root, path, {}, true, reason);
}

WatchedFolders::Root& WatchedFolders::RootAt(std::size_t root, bool destination) {
  std::vector<Root>& roots = destination ? destinations_ : roots_;
  if (roots.size() <= root) roots.resize(root + 1);
  return roots[root];
}

WatchAdded WatchedFolders::AddLocked(std::size_t root, const std::string& path, std::string_view below,
                                     bool destination, std::string& reason) {
  {
    const std::lock_guard lock(mutex_);
    if (limitReached_) {
      reason = limitReason_;
      return WatchAdded::LimitReached;
    }
  }
  // Asked outside the lock: the walk's workers list, and so add, at once.
  std::uint64_t id = 0;
  const WatchAdded added = watch_.Add(path, id, reason);
  const std::lock_guard lock(mutex_);
  if (added == WatchAdded::LimitReached) {
    limitReached_ = true;
    limitReason_ = reason;
  }
  if (added != WatchAdded::Added) return added;
  Root& owner = RootAt(root, destination);
  auto at = owner.places.find(below);
  if (at != owner.places.end()) {
    if (at->second.id == id) {
      at->second.round = owner.round;
      return added;
    }
    // Another folder at that place now: the old one's watch covers it no
    // more.
    Drop(owner, at);
  }
  at = owner.places.emplace(std::string(below), Watched{id, owner.round}).first;
  byId_[id].push_back({root, &at->first, destination});
  return added;
}

void WatchedFolders::Drop(Root& owner, std::map<std::string, Watched, std::less<>>::iterator at) {
  const std::uint64_t id = at->second.id;
  const auto covered = byId_.find(id);
  if (covered != byId_.end()) {
    std::erase_if(covered->second, [&](const Covered& place) { return place.below == &at->first; });
    if (covered->second.empty()) {
      byId_.erase(covered);
      watch_.Remove(id);
    }
  }
  owner.places.erase(at);
}

std::vector<WatchedFolders::Place> WatchedFolders::PlacesOf(std::uint64_t id) const {
  const std::lock_guard lock(mutex_);
  std::vector<Place> places;
  const auto covered = byId_.find(id);
  if (covered == byId_.end()) return places;
  for (const Covered& place : covered->second) places.push_back({place.root, *place.below, place.destination});
  return places;
}

void WatchedFolders::Ended(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  const auto covered = byId_.find(id);
  if (covered == byId_.end()) return;
  for (const Covered& place : covered->second) {
    Root& owner = RootAt(place.root, place.destination);
    const std::string below = *place.below;
    owner.places.erase(below);
  }
  byId_.erase(covered);
}

void WatchedFolders::Forget(std::size_t root, const std::string& below,
                            const std::function<bool(std::string_view)>& keep) {
  const std::lock_guard lock(mutex_);
  Root& owner = RootAt(root, false);
  for (auto at = owner.places.lower_bound(below); at != owner.places.end() && at->first.starts_with(below);) {
    if (keep(at->first)) {
      ++at;
    } else {
      Drop(owner, at++);
    }
  }
}

void WatchedFolders::BeginRound(std::size_t root) {
  const std::lock_guard lock(mutex_);
  ++RootAt(root, false).round;
}

void WatchedFolders::EndRound(std::size_t root) {
  const std::lock_guard lock(mutex_);
  Root& owner = RootAt(root, false);
  for (auto at = owner.places.begin(); at != owner.places.end();) {
    if (at->second.round != owner.round) {
      Drop(owner, at++);
    } else {
      ++at;
    }
  }
}

}  // namespace rivulist
