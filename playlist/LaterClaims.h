#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/BuildSettings.h"
#include "playlist/Selection.h"
#include "playlist/Walk.h"

namespace rivulist {

// Whether a folder the walk finishes later will write the playlist file that
// a folder it finishes now would write: two folders whose paths flatten to
// one name (`A/B` and `A_B`), or a folder named like the root. The later
// one's playlist is the one the file keeps, so the earlier one's is never
// written, and the file is written once.
//
// Asked for every playlist, it looks only at what the walk holds already:
// the listings of the folders above, for a later sibling whose name could
// begin such a path. Only where one is found does it walk that sibling (as
// the walk itself would, by the same selection) far enough to tell.
// Where the destination ignores case, names compare but for the case of
// ASCII letters, which takes care of most names; any other likeness is left
// to the later playlist, which then replaces the earlier one's file.
class LaterClaims {
 public:
  // `ignoresCase` tells, when first asked, whether the destination takes
  // names equal but for case as one.
  LaterClaims(FileSystem& fileSystem, const std::string& root, const Selection& selection,
              const BuildSettings& settings, std::function<bool()> ignoresCase);
  LaterClaims(const LaterClaims&) = delete;
  LaterClaims& operator=(const LaterClaims&) = delete;

  // Whether a later folder takes the playlist of `folder`, which the walk is
  // finishing, with every folder above it still on the walk's stack.
  // `rootBaseName` is the root's playlist name without its extension, and
  // `rootHasPlaylist` whether the root will have one.
  bool Taken(const WalkedFolder& folder, std::string_view rootBaseName, bool rootHasPlaylist);

  // Forgets what it kept of `folder`, which the walk has finished.
  void Finished(const WalkedFolder& folder) { byName_.erase(&folder); }

 private:
  // A listed folder's subfolders, by a hash of their names as playlists
  // compare them, sorted, with their positions in its listing: a look is a
  // search among numbers, for a library's root of many thousands.
  struct Named {
    std::uint32_t hash;
    std::uint32_t at;
  };
  using Positions = std::vector<Named>;

  // The position of a subfolder of `above` named `name` after `after`, or none.
  bool LaterSubfolder(const WalkedFolder& above, std::string_view name, std::uint32_t after, std::string& found);
  // Walks the subfolder `first` of `above` to see whether a folder whose path
  // below `above` flattens to `flat` gets a playlist.
  bool Walked(const WalkedFolder& above, const std::string& first, std::string_view flat);

  FileSystem& fs_;
  const std::string& root_;
  const Selection& selection_;
  const BuildSettings& settings_;
  std::function<bool()> askIgnoresCase_;
  int ignoresCase_ = -1;  // unknown until asked
  std::unordered_map<const WalkedFolder*, Positions> byName_;
};

}  // namespace rivulist
