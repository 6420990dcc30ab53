#include "playlist/ChangeFiling.h"

#include <algorithm>

#include "playlist/Builder.h"
#include "playlist/PathRules.h"
#include "playlist/RootRun.h"
#include "playlist/RunFolder.h"

namespace rivulist {

namespace {

bool FilePlaylist(WatchedRoot& root, const std::string& name) {
  root.pending.playlists.insert(name);
  return true;
}

}  // namespace

ChangeFiling::ChangeFiling(PathStyle style, const RunOptions& options, std::uint64_t processNumber,
                           WatchedFolders& book, WatchHearing& hearing)
    : style_(style),
      extension_(PlaylistFormatFor(options.settings, style).extension),
      selection_(options.settings, style),
      prefix_(RunFolderPrefix(processNumber)),
      book_(book),
      hearing_(hearing) {}

bool ChangeFiling::File(const FolderChange& change, std::vector<WatchedRoot>& roots,
                        const std::vector<KnownTree*>& trees) {
  if (change.kind == FolderChange::Kind::Lost && change.watch == 0) {
    for (WatchedRoot& root : roots) root.urgent = true;
    return true;
  }
  // What the run stages beside its playlists is its own, wherever it is.
  if (StagedByThisRun(change.path)) return false;
  std::vector<WatchedFolders::Place> places = book_.PlacesOf(change.watch, trees);
  std::erase_if(places, [&](const WatchedFolders::Place& place) {
    return place.root >= roots.size() || roots[place.root].run == nullptr;
  });
  // A playlist the watch put in place itself is no change to any root,
  // even one whose tree holds the folder it went into.
  const bool intoDestination = std::any_of(places.begin(), places.end(), [&](const WatchedFolders::Place& place) {
    return place.destination || (place.below.empty() && roots[place.root].run->IntoRoot());
  });
  if (intoDestination && IsPlaylistName(change.path) && hearing_.Own(change.kind, change.path)) return false;
  bool heard = false;
  for (const WatchedFolders::Place& place : places) heard = FileAt(roots[place.root], place, change) || heard;
  if (change.kind == FolderChange::Kind::Ended) book_.Ended(change.watch);
  return heard;
}

bool ChangeFiling::FileAt(WatchedRoot& root, const WatchedFolders::Place& place, const FolderChange& change) {
  using Kind = FolderChange::Kind;
  switch (change.kind) {
    case Kind::Lost: root.urgent = true; return true;
    case Kind::Ended:
      // The root itself gone or unmounted: only a whole walk can say so.
      if (!place.destination && place.below.empty()) root.pending.rerun = true;
      return !place.destination && place.below.empty();
    case Kind::Itself:
      if (place.destination) return false;
      root.pending.folders.insert(place.below);
      return true;
    case Kind::Arrived:
    case Kind::Modified:
    case Kind::Left: break;
  }
  std::string path = change.path;
  if (style_ == PathStyle::Windows) std::replace(path.begin(), path.end(), '\\', '/');
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (place.destination) {
    if (slash != std::string::npos || !IsPlaylistName(name)) return false;
    return FilePlaylist(root, name);
  }
  const std::string folder = place.below + (slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
  if (folder.empty() && root.run->IntoRoot() && IsPlaylistName(name)) return FilePlaylist(root, name);
  // Below a folder the walk left out, whose own change was seen as such
  // when it was made.
  if (!folder.empty() && !root.run->Knows(folder) && !root.run->Knows(FolderAbove(folder))) return false;
  // A mark that comes or goes changes whether the folder is walked at
  // all, which only the folder above can tell; any other entry changes
  // the folder's own playlist, or is a subfolder of its own.
  if (selection_.MarkOf(name) != Selection::Mark::None) {
    root.pending.folders.insert(folder);
  } else {
    root.pending.folders.insert(folder + name + "/");
  }
  return true;
}

// Whether `path`, or a folder on its way, is one of this run's own.
bool ChangeFiling::StagedByThisRun(const std::string& path) const {
  for (std::size_t at = path.find(prefix_); at != std::string::npos; at = path.find(prefix_, at + 1)) {
    if (at == 0 || path[at - 1] == '/' || path[at - 1] == '\\') return true;
  }
  return false;
}

bool ChangeFiling::IsPlaylistName(const std::string& name) const {
  return name.size() > extension_.size() && name.ends_with(extension_);
}

}  // namespace rivulist
