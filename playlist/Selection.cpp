#include "playlist/Selection.h"

#include "playlist/PlaylistFormat.h"
#include "playlist/TrackNames.h"

namespace rivulist {

bool Selection::IsTrack(std::string_view name) const { return IsTrackName(name, nameLengthLimit_, style_); }

bool Selection::MayEnter(const FolderEntry& entry) const {
  return !entry.hidden && entry.type != EntryType::File && !HoldsLineBreak(entry.name);
}

}  // namespace rivulist
