/*
 * Keeps a tree of folders in memory along with indexes that point into it by path, by playlist
 * name and by watch id. Record feeds it one folder at a time, reusing the nodes it already has and
 * dropping those no longer named. Nodes are owned by their parent's list and the indexes hold bare
 * pointers, so a node leaves the indexes before it is destroyed. OwnerOf settles shared playlist
 * names by the order of the subfolder lists. Touched names and released watches pile up until the
 * caller takes them.
 */
#include "playlist/KnownTree.h"

#include <algorithm>
#include <utility>

#include "playlist/FolderOrder.h"
#include "playlist/LowerUtf8.h"

namespace rivulist {

namespace {

// The names of the folders from the root down to `folder`, the root's
// (empty) first.
std::vector<const KnownTree::Folder*> Chain(const KnownTree::Folder& folder) {
  std::vector<const KnownTree::Folder*> chain;
  for (const KnownTree::Folder* at = &folder; at != nullptr; at = at->parent) chain.push_back(at);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Compares addresses, not names; a child that isn't listed gets the position past the end.
std::size_t PositionIn(const KnownTree::Folder& parent, const KnownTree::Folder& child) {
  for (std::size_t i = 0; i < parent.subfolders.size(); ++i) {
    if (parent.subfolders[i].get() == &child) return i;
  }
  return parent.subfolders.size();
}

// Whether the walk finishes `a` before `b`: deepest first, so a folder
// after everything below it, and siblings in the walk's order.
bool FinishedBefore(const KnownTree::Folder& a, const KnownTree::Folder& b) {
  const auto chainA = Chain(a);
  const auto chainB = Chain(b);
  std::size_t shared = 0;
  while (shared < chainA.size() && shared < chainB.size() && chainA[shared] == chainB[shared]) ++shared;
  if (shared == chainA.size()) return false;  // `a` holds `b`, or is it
  if (shared == chainB.size()) return true;   // `b` holds `a`
  // Both chains begin at the same root, so `shared` is at least 1 here. For "A/B/" and "A/C/" it
  // is 2, the parent is "A", and the places of "B" and "C" in its list decide.
  const KnownTree::Folder& parent = *chainA[shared - 1];
  return PositionIn(parent, *chainA[shared]) < PositionIn(parent, *chainB[shared]);
}

// The names of `below`'s folders ("A/B/" gives "A", "B").
std::vector<std::string_view> Parts(std::string_view below) {
  // The parts are views into `below`, so its text must outlive them.
  std::vector<std::string_view> parts;
  while (!below.empty()) {
    const std::size_t slash = below.find('/');
    parts.push_back(below.substr(0, slash));
    below.remove_prefix(slash == std::string_view::npos ? below.size() : slash + 1);
  }
  return parts;
}

}  // namespace

KnownTree::KnownTree(bool ignoresCase) : ignoresCase_(ignoresCase) {}

KnownTree::~KnownTree() = default;

const KnownTree::Folder* KnownTree::Find(std::string_view below) const {
  if (below.empty()) return &root_;
  const auto found = byPath_.find(std::string(below));
  return found == byPath_.end() ? nullptr : found->second;
}

std::string KnownTree::BelowOf(const Folder& folder) {
  std::string below;
  for (const Folder* at : Chain(folder)) {
    // The root is skipped, so it gives "", and "B" inside "A" gives "A/B/", the form the path
    // index uses as its key.
    if (at->parent != nullptr) below.append(at->name).push_back('/');
  }
  return below;
}

// A folder may be recorded before those above it, so missing ones are made on the way down. The
// parent's own Record later puts them in order.
KnownTree::Folder* KnownTree::FindOrMake(std::string_view below) {
  if (Folder* known = const_cast<Folder*>(Find(below)); known != nullptr) return known;
  Folder* at = &root_;
  std::size_t end = 0;
  for (const std::string_view part : Parts(below)) {
    // Counts the separator too: for "A/B/" the prefixes looked up are "A/" and then "A/B/".
    end += part.size() + 1;
    Folder* next = const_cast<Folder*>(Find(below.substr(0, end)));
    at = next != nullptr ? next : &MakeSubfolder(*at, part, below.substr(0, end));
  }
  return at;
}

KnownTree::Folder& KnownTree::MakeSubfolder(Folder& parent, std::string_view name, std::string_view below) {
  auto made = std::make_unique<Folder>();
  made->name = name;
  made->parent = &parent;
  // The pointer stays good when the owning unique_ptr is moved between lists, because the folder
  // itself doesn't move.
  byPath_[std::string(below)] = made.get();
  return *parent.subfolders.emplace_back(std::move(made));
}

std::string KnownTree::Key(std::string_view playlist) const {
  return ignoresCase_ ? LowerUtf8(playlist) : std::string(playlist);
}

void KnownTree::Index(Folder& folder, std::string playlist) {
  // Without this, recording the same name again would needlessly drop the folder from the index
  // and file it anew.
  if (folder.playlist == playlist) return;
  // Must come before the new name is set, since the old name is what finds the old entry.
  Unindex(folder);
  folder.playlist = std::move(playlist);
  if (folder.playlist.empty()) return;
  byPlaylist_[Key(folder.playlist)].push_back(&folder);
  touched_.insert(folder.playlist);
}

void KnownTree::Unindex(Folder& folder) {
  if (folder.playlist.empty()) return;
  // The old name counts as touched because its file may now belong to another folder, or to none.
  touched_.insert(folder.playlist);
  const auto named = byPlaylist_.find(Key(folder.playlist));
  if (named != byPlaylist_.end()) {
    std::erase(named->second, &folder);
    if (named->second.empty()) byPlaylist_.erase(named);
  }
  folder.playlist.clear();
}

// Needs the parent links and names intact, as the path to erase is rebuilt from them; the folders
// are destroyed only afterwards, by the caller.
void KnownTree::ForgetBelow(Folder& folder) {
  Unindex(folder);
  ownLines_.erase(&folder);
  Unwatch(folder);
  if (folder.parent != nullptr) byPath_.erase(BelowOf(folder));
  for (const std::unique_ptr<Folder>& sub : folder.subfolders) ForgetBelow(*sub);
}

void KnownTree::Record(std::string_view below, std::string playlist, const std::vector<std::string>& subfolders,
                       std::string ownLines) {
  Folder& folder = *FindOrMake(below);
  // A recorded playlist is touched even when its name stays: its bytes may
  // have changed.
  if (!playlist.empty()) touched_.insert(playlist);
  // Moves the name away, so it follows the touch above.
  Index(folder, std::move(playlist));
  if (ownLines.empty()) {
    ownLines_.erase(&folder);
  } else {
    // Kept for as long as the watch lasts: without the room it grew into.
    ownLines.shrink_to_fit();
    ownLines_[&folder] = std::move(ownLines);
  }
  // Found by their paths, and by their places here: a library's root holds
  // thousands.
  std::unordered_map<const Folder*, std::size_t> places;
  places.reserve(folder.subfolders.size());
  for (std::size_t i = 0; i < folder.subfolders.size(); ++i) places.emplace(folder.subfolders[i].get(), i);
  std::vector<std::unique_ptr<Folder>> ordered;
  ordered.reserve(subfolders.size());
  std::string path(below);
  for (const std::string& name : subfolders) {
    // Cuts the previous name off again, leaving the parent's path to append to.
    path.resize(below.size());
    path.append(name).push_back('/');
    const auto known = byPath_.find(path);
    const auto place = known == byPath_.end() ? places.end() : places.find(known->second);
    if (place != places.end() && folder.subfolders[place->second]) {
      ordered.push_back(std::move(folder.subfolders[place->second]));
      continue;
    }
    // Named by the walk but never recorded: it held nothing the walk
    // finished, so it is known as an empty folder.
    auto made = std::make_unique<Folder>();
    made->name = name;
    made->parent = &folder;
    byPath_[path] = made.get();
    ordered.push_back(std::move(made));
  }
  // What was kept has been moved out and left null, so what remains is gone. With A, B, C known
  // and C, A recorded, only B is forgotten here.
  for (const std::unique_ptr<Folder>& gone : folder.subfolders) {
    if (gone) ForgetBelow(*gone);
  }
  // Destroys the forgotten folders, which by now no index points to.
  folder.subfolders = std::move(ordered);
}

const KnownTree::Folder* KnownTree::OwnerOf(const std::string& playlist) const {
  const auto named = byPlaylist_.find(Key(playlist));
  if (named == byPlaylist_.end()) return nullptr;
  const Folder* owner = nullptr;
  for (const Folder* folder : named->second) {
    // Keeps the latest finisher seen so far, so the order of the candidates doesn't matter.
    if (owner == nullptr || FinishedBefore(*owner, *folder)) owner = folder;
  }
  return owner;
}

std::vector<std::string> KnownTree::TakeTouched() {
  std::vector<std::string> touched(touched_.begin(), touched_.end());
  touched_.clear();
  // The set has no fixed order; sorting makes the result repeatable.
  std::sort(touched.begin(), touched.end());
  return touched;
}

void KnownTree::Unwatch(Folder& folder) {
  if (folder.watch == 0) return;
  const auto [first, last] = byWatch_.equal_range(folder.watch);
  for (auto at = first; at != last; ++at) {
    if (at->second == &folder) {
      byWatch_.erase(at);
      // Erasing invalidates `at`, so the loop must not step on.
      break;
    }
  }
  released_.push_back(folder.watch);
  folder.watch = 0;
}

bool KnownTree::Watched(std::string_view below, std::uint64_t id) {
  Folder* folder = const_cast<Folder*>(Find(below));
  if (folder == nullptr) return false;
  // Returning here keeps a watch still in use from being reported as released.
  if (folder->watch == id) return true;
  Unwatch(*folder);
  folder->watch = id;
  byWatch_.emplace(id, folder);
  return true;
}

std::vector<std::string> KnownTree::BelowsOf(std::uint64_t id) const {
  std::vector<std::string> belows;
  const auto [first, last] = byWatch_.equal_range(id);
  for (auto at = first; at != last; ++at) belows.push_back(BelowOf(*at->second));
  return belows;
}

std::vector<std::uint64_t> KnownTree::Watches() const {
  std::vector<std::uint64_t> watches;
  watches.reserve(byWatch_.size());
  // An id that covers two folders appears twice.
  for (const auto& [id, folder] : byWatch_) watches.push_back(id);
  return watches;
}

std::vector<std::uint64_t> KnownTree::TakeReleased() { return std::exchange(released_, {}); }

void KnownTree::Gathered(const Folder& folder, std::string& lines) const {
  if (const auto own = ownLines_.find(&folder); own != ownLines_.end()) lines.append(own->second);
  std::vector<const Folder*> order;
  // Sorts a list of pointers, as the folder's own order must stay the walk's for OwnerOf.
  for (const std::unique_ptr<Folder>& sub : folder.subfolders) order.push_back(sub.get());
  std::sort(order.begin(), order.end(),
            [](const Folder* a, const Folder* b) { return FolderComesFirst(a->name, b->name); });
  for (const Folder* sub : order) Gathered(*sub, lines);
}

}  // namespace rivulist
