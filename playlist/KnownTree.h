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
    std::string ownLines;                             // kept only where playlists gather their subfolders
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
  // Forgets the folder at `below` and everything below it.
  void Forget(std::string_view below);

  // The folder whose playlist the file `playlist` holds: of those that have
  // a playlist of that name, the one the walk finishes last; null when none.
  const Folder* OwnerOf(const std::string& playlist) const;

  // The playlist names recorded, changed or forgotten since the last call.
  std::vector<std::string> TakeTouched();

  // The folders forgotten since the last call, each with everything below
  // it, as paths below the root; some may have been recorded again since.
  std::vector<std::string> TakeForgotten();

  // Appends the lines `folder` gathers: its own, then each subfolder's, in
  // the order a file manager shows them.
  static void Gathered(const Folder& folder, std::string& lines);

 private:
  Folder* FindOrMake(std::string_view below);
  Folder& MakeSubfolder(Folder& parent, std::string_view name, std::string_view below);
  void Index(Folder& folder, std::string playlist);
  void Unindex(Folder& folder);
  void ForgetBelow(Folder& folder);
  std::string Key(std::string_view playlist) const;

  const bool ignoresCase_;
  Folder root_;
  // Every folder but the root by its path below the root: a library's root
  // may hold thousands of folders, and a look would go through them all.
  std::unordered_map<std::string, Folder*> byPath_;
  std::unordered_map<std::string, std::vector<Folder*>> byPlaylist_;
  std::unordered_set<std::string> touched_;
  std::vector<std::string> forgotten_;
};

}  // namespace rivulist
