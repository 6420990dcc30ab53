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

// A playlist's label, as the window shows it: the root by `rootName`, every
// other folder by its path below the root. Both paths end in a separator.
std::string PlaylistLabel(std::string_view root, std::string_view folder, std::string_view rootName, PathStyle style);

// The playlist file's name in the root: the root's label as it is, any other
// label flattened into one name by turning each separator into '_', then the
// playlist extension.
std::string PlaylistFileName(std::string_view label, bool isRoot, PathStyle style);

}  // namespace rivulist
