#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/BuildObserver.h"
#include "playlist/BuildSettings.h"
#include "playlist/KnownTree.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/Publisher.h"
#include "playlist/Walk.h"

namespace rivulist {

// The format the settings ask for on a system of `style`, for lines that
// take `toRoot` (in the core's form) to their root: the way from where the
// playlists lie, from the settings' `relativeTo`, or with `absoluteLines`
// the root's full path.
PlaylistFormat PlaylistFormatFor(const BuildSettings& settings, PathStyle style, std::string toRoot = {});

// How a root's playlists lie in a destination that is not the root itself:
// the way from it to the root in the core's form ("../Music/"), and the
// destination itself as a path below the root ("Playlists/") when it lies
// inside the tree, however its path was spelled (empty: judged by its path
// alone).
struct DestinationWay {
  const PlaylistDestination* destination = nullptr;
  std::string toRoot;
  std::string below;
  // The way the lines take to the root when it is not `toRoot`: from the
  // settings' `relativeTo`, or the root's full path.
  std::optional<std::string> linesToRoot;
};

// What a build records of the tree, and which part of it it walks, for a
// caller that brings a part of a tree it walked before up to date.
struct TreeWalk {
  // Records every folder the walk finishes, and is asked, before each
  // playlist is put in place, whether that folder's playlist is the one its
  // file holds.
  KnownTree* tree = nullptr;
  // As the walk's own settings: where it starts, the identities above it,
  // and which subfolders it enters; the others are taken from `tree`.
  std::string start;
  std::vector<FolderIdentity> above;
  std::function<bool(std::string_view below)> descend;
  std::function<void(const std::string& path, std::string_view below)> listing;
};

// Writes one playlist into `root` for the root and every folder below it
// that directly holds tracks, deepest folders first and the root itself
// last. `root` ends in a separator. Each folder visited takes one unit of `budget`; none is
// visited once it is spent. Each playlist replaces its old file whole, or
// leaves it as it was. `observer`, if given, hears of every folder visited,
// every folder that could not be listed and every playlist (a LabelLog keeps
// their labels).
// Throws PlaylistError when a playlist cannot be created or written; the
// playlists written before it stay, and none after it is put in place (on a
// share, but for the renames already in flight when a rename itself fails).
// Throws RunStopped the same way once the settings' stop flag is set; the
// renames already in flight then land, each whole. A dry run does all of it
// but change the disk, and ends the same way.
void BuildPlaylists(FileSystem& fileSystem, const std::string& root, FolderBudget& budget,
                    const BuildSettings& settings, BuildObserver* observer = nullptr);
// The same, into `destination`, which the caller opened for `root` (with the
// settings' dry run) and keeps.
void BuildPlaylists(FileSystem& fileSystem, const PlaylistDestination& destination, const std::string& root,
                    FolderBudget& budget, const BuildSettings& settings, BuildObserver* observer = nullptr);
// The same, into `place`; with `treeWalk`, as it says.
void BuildPlaylists(FileSystem& fileSystem, const DestinationWay& place, const std::string& root, FolderBudget& budget,
                    const BuildSettings& settings, BuildObserver* observer = nullptr,
                    const TreeWalk* treeWalk = nullptr);

}  // namespace rivulist
