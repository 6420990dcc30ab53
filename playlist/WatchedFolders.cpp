/*
 * Keeps account of what each system watch covers, so that a watch is stopped only when nothing
 * needs it. Add notes a watch while a walk is listing; after the walk, Settle offers it to the
 * root's tree and keeps its place in outside_ where the tree does not take it. PlacesOf then
 * answers from both the trees and outside_. One mutex guards the lists, as several of the walk's
 * threads may add at once.
 */
#include "playlist/WatchedFolders.h"

#include <algorithm>
#include <utility>

#include "playlist/PathRules.h"

namespace rivulist {

WatchAdded WatchedFolders::Add(std::size_t root, const std::string& path, std::string_view below, std::string& reason) {
  if (limitReached_.load(std::memory_order_acquire)) {
    const std::lock_guard lock(mutex_);
    reason = limitReason_;
    return WatchAdded::LimitReached;
  }
  // Asked outside the lock: the walk's workers list, and so add, at once.
  std::uint64_t id = 0;
  const WatchAdded added = watch_.Add(path, id, reason);
  if (added == WatchAdded::Failed) return added;
  // Copied before the lock is taken, to keep the time under it short.
  std::string listed(below);
  const std::lock_guard lock(mutex_);
  if (added == WatchAdded::LimitReached) {
    limitReason_ = reason;
    limitReached_.store(true, std::memory_order_release);
    return added;
  }
  pending_.push_back({root, std::move(listed), id});
  return added;
}

WatchAdded WatchedFolders::AddDestination(std::size_t root, const std::string& path, std::string& reason) {
  std::uint64_t id = 0;
  const WatchAdded added = watch_.Add(path, id, reason);
  if (added != WatchAdded::Added) return added;
  const std::lock_guard lock(mutex_);
  outside_[id].push_back({root, {}, true});
  return added;
}

// Takes no lock itself: Settle calls it with mutex_ already held.
bool WatchedFolders::Covered(std::uint64_t id, const std::vector<KnownTree*>& trees) const {
  if (const auto outside = outside_.find(id); outside != outside_.end() && !outside->second.empty()) return true;
  return std::any_of(trees.begin(), trees.end(), [id](const KnownTree* tree) { return tree && tree->Covers(id); });
}

void WatchedFolders::Settle(std::size_t root, const std::vector<KnownTree*>& trees,
                            std::vector<std::uint64_t> released) {
  const std::lock_guard lock(mutex_);
  KnownTree* const tree = root < trees.size() ? trees[root] : nullptr;
  std::vector<Listed> listed;
  // Takes out this root's entries only; those of other roots stay for their own Settle.
  std::erase_if(pending_, [&](Listed& folder) {
    if (folder.root != root) return false;
    listed.push_back(std::move(folder));
    return true;
  });
  for (Listed& folder : listed) {
    if (tree != nullptr && tree->Watched(folder.below, folder.id)) continue;
    std::vector<Place>& places = outside_[folder.id];
    const auto same = [&](const Place& place) { return place.root == root && place.below == folder.below; };
    // A folder listed again by a later walk may already have its place here; a second one would
    // make PlacesOf name it twice.
    if (std::none_of(places.begin(), places.end(), same)) places.push_back({root, std::move(folder.below), false});
  }
  if (tree != nullptr) {
    for (const std::uint64_t id : tree->TakeReleased()) released.push_back(id);
  }
  // A folder outside the tree is watched while the folder above is known
  // and it is not; a destination for as long as its root is watched.
  for (auto& [id, places] : outside_) {
    const std::size_t before = places.size();
    std::erase_if(places, [&](const Place& place) {
      if (place.root != root || place.destination) return false;
      // With "Artist/Album/" left out, its place stays while the tree has "Artist/" but not
      // "Artist/Album/"; it goes once the tree knows the album or loses the artist. The root's own
      // place, "", has no folder above to look for.
      return tree == nullptr || tree->Find(place.below) != nullptr ||
             (!place.below.empty() && tree->Find(FolderAbove(place.below)) == nullptr);
    });
    if (places.size() != before) released.push_back(id);
  }
  std::sort(released.begin(), released.end());
  released.erase(std::unique(released.begin(), released.end()), released.end());
  // No id comes twice after the step above, so each is removed from the watch at most once. An id
  // released by this root may still be covered by another one or by a destination, and is then
  // kept.
  for (const std::uint64_t id : released) {
    if (const auto outside = outside_.find(id); outside != outside_.end() && outside->second.empty()) {
      outside_.erase(outside);
    }
    if (Covered(id, trees)) continue;
    outside_.erase(id);
    watch_.Remove(id);
  }
}

std::vector<WatchedFolders::Place> WatchedFolders::PlacesOf(std::uint64_t id,
                                                            const std::vector<KnownTree*>& trees) const {
  std::vector<Place> places;
  for (std::size_t root = 0; root < trees.size(); ++root) {
    if (trees[root] == nullptr) continue;
    for (std::string& below : trees[root]->BelowsOf(id)) places.push_back({root, std::move(below), false});
  }
  const std::lock_guard lock(mutex_);
  if (const auto outside = outside_.find(id); outside != outside_.end()) {
    places.insert(places.end(), outside->second.begin(), outside->second.end());
  }
  return places;
}

void WatchedFolders::Ended(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  outside_.erase(id);
}

}  // namespace rivulist
