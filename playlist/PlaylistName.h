#pragma once

#include <string>
#include <string_view>

#include "platform/PathStyle.h"

namespace rivulist {

// The root's own name: the last name part of `root`, empty for a drive root
// ("D:\"). "." and ".." name no folder; for them the caller takes the
// RootName of the root's resolved path instead.
bool RootNameNeedsResolving(std::string_view root, PathStyle style);
std::string RootName(std::string_view root, PathStyle style);

// A folder's names, from its path below the root in the core's form
// ("Artist/Album/", empty for the root itself). The label is what the window
// shows: the root by `rootName`, every other folder by its path below the
// root with the system's separator. The base name is what its playlist's file
// is called before the extension: the root's name as it is, any other path
// flattened into one name by turning each separator into '_', so every
// playlist of a tree lies side by side in one folder.
std::string PlaylistLabel(std::string_view folderBelowRoot, std::string_view rootName, PathStyle style);
std::string PlaylistBaseName(std::string_view folderBelowRoot, std::string_view rootName);

}  // namespace rivulist
