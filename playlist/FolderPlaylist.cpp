#include "playlist/FolderPlaylist.h"

#include <algorithm>

#include "playlist/TrackOrder.h"

namespace rivulist {

void BuildFolderPlaylist(const FolderListing& listing, std::string_view folderBelowRoot, const Selection& selection,
                         const PlaylistFormat& format, PlaylistScratch& scratch) {
  using Track = PlaylistScratch::Track;
  scratch.tracks.clear();
  scratch.keys.clear();
  for (const FolderEntry& entry : listing.entries) {
    // The listing keeps no file that is not a track; only the other kinds of
    // entry (a folder named like a track counts as one) need the question.
    if (entry.type != EntryType::File && !selection.IsTrack(entry.name)) continue;
    const std::size_t begin = scratch.keys.size();
    AppendLoweredTrackSortKey(entry.name, scratch.keys);
    scratch.tracks.push_back({begin, scratch.keys.size(), entry.name});
  }
  const std::string_view keys = scratch.keys;
  const auto key = [keys](const Track& track) { return keys.substr(track.keyBegin, track.keyEnd - track.keyBegin); };
  std::sort(scratch.tracks.begin(), scratch.tracks.end(),
            [&](const Track& a, const Track& b) { return TrackComesFirst(key(a), a.name, key(b), b.name); });
  format.Begin(scratch.bytes);
  for (const Track& track : scratch.tracks) format.AppendLine(scratch.bytes, folderBelowRoot, track.name);
}

}  // namespace rivulist
