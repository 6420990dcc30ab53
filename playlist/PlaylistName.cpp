#include "playlist/PlaylistName.h"

#include "playlist/PathRules.h"
#include "playlist/PlaylistFormat.h"

namespace rivulist {

namespace {

std::string_view LastPart(std::string_view root, PathStyle style) {
  return LastNamePart(WithoutTrailingSeparator(root, style), style);
}

}  // namespace

bool RootNameNeedsResolving(std::string_view root, PathStyle style) {
  const std::string_view name = LastPart(root, style);
  return name == "." || name == "..";
}

std::string RootName(std::string_view root, PathStyle style) { return std::string(LastPart(root, style)); }

std::string PlaylistLabel(std::string_view root, std::string_view folder, std::string_view rootName, PathStyle style) {
  if (folder == root) return std::string(rootName);
  return std::string(StripRoot(root, WithoutTrailingSeparator(folder, style)));
}

std::string PlaylistFileName(std::string_view label, bool isRoot, PathStyle style) {
  std::string name =
      isRoot ? std::string(label) : ReplaceAll(std::string(label), std::string(1, AddedSeparator(style)), "_");
  name.append(kPlaylistExtension);
  return name;
}

}  // namespace rivulist
