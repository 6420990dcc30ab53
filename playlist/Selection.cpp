#include "playlist/Selection.h"

#include "playlist/PathRules.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/TrackNames.h"

namespace rivulist {

bool Selection::IsTrack(std::string_view name) const { return IsTrackName(name, nameLengthLimit_, style_); }

bool Selection::MayEnter(const FolderEntry& entry) const {
  return !entry.hidden && entry.type != EntryType::File && !HoldsLineBreak(entry.name);
}

bool Selection::Enters(std::string_view folderBelowRoot) const {
  if (leftOut_.empty()) return true;
  if (style_ == PathStyle::Windows) return AsciiLower(folderBelowRoot) != AsciiLower(leftOut_);
  return folderBelowRoot != leftOut_;
}

}  // namespace rivulist
