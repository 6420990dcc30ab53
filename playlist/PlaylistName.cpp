/*
 * Derives a root's name from its path's last part, and turns a folder's path below the root into a
 * window label or playlist base name, differing only in the separator put between folders.
 */
#include "playlist/PlaylistName.h"

#include <algorithm>

#include "playlist/PathRules.h"

namespace rivulist {

namespace {

std::string_view LastPart(std::string_view root, PathStyle style) {
  // LastNamePart gives nothing for a path ending in a separator, so "/home/u/Music/" must lose it
  // first to give "Music".
  return LastNamePart(WithoutTrailingSeparator(root, style), style);
}

// The path without the separator that ends it, with `separator` between its
// folders.
std::string Joined(std::string_view folderBelowRoot, char separator) {
  // The last byte goes unchecked, so the path must end in '/': "Artist/Album/" with '_' gives
  // "Artist_Album".
  std::string text(folderBelowRoot.substr(0, folderBelowRoot.size() - 1));
  std::replace(text.begin(), text.end(), '/', separator);
  return text;
}

}  // namespace

bool RootNameNeedsResolving(std::string_view root, PathStyle style) {
  const std::string_view name = LastPart(root, style);
  return name == "." || name == "..";
}

std::string RootName(std::string_view root, PathStyle style) { return std::string(LastPart(root, style)); }

std::string PlaylistLabel(std::string_view folderBelowRoot, std::string_view rootName, PathStyle style) {
  if (folderBelowRoot.empty()) return std::string(rootName);
  return Joined(folderBelowRoot, AddedSeparator(style));
}

std::string PlaylistBaseName(std::string_view folderBelowRoot, std::string_view rootName) {
  if (folderBelowRoot.empty()) return std::string(rootName);
  return Joined(folderBelowRoot, '_');
}

}  // namespace rivulist
