#include "playlist/FolderPlaylist.h"

#include <algorithm>
#include <tuple>

#include "playlist/TrackOrder.h"

namespace rivulist {

void BuildFolderPlaylist(const FolderListing& listing, std::string_view folderBelowRoot, const Selection& selection,
                         const PlaylistFormat& format, PlaylistScratch& scratch, const FolderTags* tags,
                         bool albumOrder) {
  using Track = PlaylistScratch::Track;
  scratch.tracks.clear();
  scratch.keys.clear();
  const std::vector<FolderEntry>& entries = listing.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!IsListedTrack(entries[i], selection)) continue;
    scratch.tracks.push_back({0, 0, entries[i].name, static_cast<std::uint32_t>(i), 0});
  }
  const bool byTags = tags != nullptr && albumOrder && tags->read;
  // Numbered tracks first, by disc and number; ties and the unnumbered in
  // natural order.
  const auto place = [&](const Track& track) {
    const TrackDetail& detail = tags->byEntry[track.entry];
    const bool numbered = detail.disc != 0 || detail.number != 0;
    return std::tuple(!numbered, detail.disc, detail.number);
  };
  const auto byPlace = [&](const Track& a, const Track& b) { return place(a) < place(b); };
  // Where every track has a place of its own (an album's numbers, or the
  // places a rerun keeps from its playlist) the names never decide, and
  // their sort keys, the dearest part of the order, are not made.
  bool ordered = false;
  if (byTags) {
    std::sort(scratch.tracks.begin(), scratch.tracks.end(), byPlace);
    ordered = std::adjacent_find(scratch.tracks.begin(), scratch.tracks.end(), [&](const Track& a, const Track& b) {
                return place(a) == place(b);
              }) == scratch.tracks.end();
  }
  // By place first where tags order the tracks, then by `byName`.
  const auto sortBy = [&](const auto& byName) {
    std::sort(scratch.tracks.begin(), scratch.tracks.end(), [&](const Track& a, const Track& b) {
      if (byTags) {
        const auto placeA = place(a), placeB = place(b);
        if (placeA != placeB) return placeA < placeB;
      }
      return byName(a, b);
    });
  };
  // Nearly every name's leading run fits the key's padding; then each key's
  // head is a number, and a sort that lowers names only where heads tie
  // (never, in a numbered album) is a fraction of one that builds each key.
  bool byHeads = !ordered;
  for (std::size_t i = 0; byHeads && i < scratch.tracks.size(); ++i) {
    byHeads = TrackKeyHead(scratch.tracks[i].name, scratch.tracks[i].head);
  }
  if (byHeads) {
    sortBy([](const Track& a, const Track& b) { return TrackComesFirstByHead(a.head, a.name, b.head, b.name); });
  } else if (!ordered) {
    for (Track& track : scratch.tracks) {
      track.keyBegin = scratch.keys.size();
      AppendLoweredTrackSortKey(track.name, scratch.keys);
      track.keyEnd = scratch.keys.size();
    }
    const std::string_view keys = scratch.keys;
    const auto key = [keys](const Track& track) { return keys.substr(track.keyBegin, track.keyEnd - track.keyBegin); };
    sortBy([&](const Track& a, const Track& b) { return TrackComesFirst(key(a), a.name, key(b), b.name); });
  }
  format.Begin(scratch.bytes);
  const bool withInfo = tags != nullptr && tags->read && format.trackInfo;
  // Where no tags were read, each line still gets its info: the file's name
  // and an unknown length.
  const PathStyle style = format.separator == '\\' ? PathStyle::Windows : PathStyle::Posix;
  std::string fallback;
  for (const Track& track : scratch.tracks) {
    if (format.trackInfo && !withInfo) fallback = TrackInfoLine(TrackTags(), track.name, style);
    format.AppendTrack(scratch.bytes, folderBelowRoot, track.name,
                       withInfo ? tags->InfoOf(tags->byEntry[track.entry]) : std::string_view(fallback));
  }
}

}  // namespace rivulist
