#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rivulist {

// What a root's run knows of its tree after walking it, so that a later
// update walks only what changed and still writes what a fresh run would:
// each folder the walk visited, its subfolders in the walk's order, the
// name of its playlist, and, where playlists gather their subfolders, its
// own lines. Which folder's playlist a file holds, when several folders
// share its name, is decided here: the one the walk finishes last.
class KnownTree {
 public:
  struct Folder {
    std::string name;  // in its parent's listing; empty for the root
    Folder* parent = nullptr;
    std::vector<std::unique_ptr<Folder>> subfolders;  // in the walk's order
    std::string playlist;                             // its playlist's file name; empty when it has none
    // The system's watch on it, when one is; 0 when none.
    std::uint64_t watch = 0;
  };

  // `ignoresCase`: whether the folder the playlists go into takes names
  // equal but for case as one.
  explicit KnownTree(bool ignoresCase);
  KnownTree(const KnownTree&) = delete;
  KnownTree& operator=(const KnownTree&) = delete;
  ~KnownTree();

  // The folder at `below` ("Artist/Album/", "" for the root), or null.
  const Folder* Find(std::string_view below) const;
  // Its path below the root in the core's form.
  static std::string BelowOf(const Folder& folder);

  // Records a folder the walk finished, with the names of its subfolders in
  // the walk's order (each already recorded, or known from before). A
  // subfolder it no longer has is forgotten, with everything below it.
  void Record(std::string_view below, std::string playlist, const std::vector<std::string>& subfolders,
              std::string ownLines);

  // The folder whose playlist the file `playlist` holds: of those that have
  // a playlist of that name, the one the walk finishes last; null when none.
  const Folder* OwnerOf(const std::string& playlist) const;

  // The playlist names recorded, changed or forgotten since the last call.
  std::vector<std::string> TakeTouched();

  // Appends the lines `folder` gathers: its own, then each subfolder's, in
  // the order a file manager shows them.
  void Gathered(const Folder& folder, std::string& lines) const;

  // Notes that the system's watch `id` covers the folder at `below`; false
  // when the tree knows no such folder. A watch it replaces is released.
  bool Watched(std::string_view below, std::uint64_t id);
  // The paths below the root of the folders watch `id` covers.
  std::vector<std::string> BelowsOf(std::uint64_t id) const;
  bool Covers(std::uint64_t id) const { return byWatch_.contains(id); }
  // Every watch the tree holds.
  std::vector<std::uint64_t> Watches() const;
  // The watches that covered a folder forgotten, or replaced, since the
  // last call; one may still cover another folder.
  std::vector<std::uint64_t> TakeReleased();

 private:
  Folder* FindOrMake(std::string_view below);
  Folder& MakeSubfolder(Folder& parent, std::string_view name, std::string_view below);
  void Index(Folder& folder, std::string playlist);
  void Unindex(Folder& folder);
  void ForgetBelow(Folder& folder);
  void Unwatch(Folder& folder);
  std::string Key(std::string_view playlist) const;

  const bool ignoresCase_;
  Folder root_;
  // Every folder but the root by its path below the root: a library's root
  // may hold thousands of folders, and a look would go through them all.
  std::unordered_map<std::string, Folder*> byPath_;
  std::unordered_map<std::string, std::vector<Folder*>> byPlaylist_;
  std::unordered_set<std::string> touched_;
  // Only where playlists gather their subfolders, and only the folders
  // that have lines of their own: most of a tree's memory otherwise.
  std::unordered_map<const Folder*, std::string> ownLines_;
  // A folder reached through a link as well as by its own path shares its
  // watch with it.
  std::unordered_multimap<std::uint64_t, Folder*> byWatch_;
  std::vector<std::uint64_t> released_;
};

}  // namespace rivulist
