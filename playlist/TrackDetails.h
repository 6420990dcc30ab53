#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/PathStyle.h"
#include "platform/TrackTags.h"
#include "playlist/FileBytes.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/Selection.h"

namespace rivulist {

// The "#EXTINF:" line of a track: its length in whole seconds (-1 where
// unknown), a comma, then "artist - title", the title alone where there is
// no artist, and the file's name without its extension in place of a
// missing title. A control character of a tag (CR, LF, tab …) would break
// the line or show as garbage, so it becomes a space.
std::string TrackInfoLine(const TrackTags& tags, std::string_view name, PathStyle style);

// What the tags give one track: its "#EXTINF:" line where the playlist has
// them, and its place where the playlist follows the album's order.
struct TrackDetail {
  // By disc, then by number; 0 where the tags have none. A track with
  // neither comes after those with one.
  std::uint32_t disc = 0;
  std::uint32_t number = 0;
  // Where its "#EXTINF:" line stands in its folder's `FolderTags::infos`.
  std::uint32_t infoBegin = 0;
  std::uint32_t infoSize = 0;
};

// A track whose tags could not be read: it gets the fallback line, and the
// run says so.
struct TagFault {
  std::string name;
  std::string reason;
};

// What a run needs of tags, if anything.
struct TagNeeds {
  const TagReader* reader = nullptr;
  bool info = false;   // "#EXTINF:" lines
  bool order = false;  // the album's order
  bool Any() const { return reader != nullptr && (info || order); }
};

// The details of one listed folder's tracks, by their positions in its
// listing (none for an entry that is no track).
struct FolderTags {
  std::vector<TrackDetail> byEntry;
  // The "#EXTINF:" lines of all its tracks, end to end: a rerun keeps tens
  // of thousands of them, and one string a folder spares an allocation a
  // track.
  std::string infos;
  std::vector<TagFault> faults;
  bool read = false;
  std::string_view InfoOf(const TrackDetail& detail) const {
    return std::string_view(infos).substr(detail.infoBegin, detail.infoSize);
  }
};

// Fills `tags` for the tracks of `listing`, the folder `folderBelowRoot`
// whose files `folder` opens (null: none can be opened). A track whose line
// the playlist as it is holds, with its "#EXTINF:" line where `format` has
// them, and whose bytes changed no later than the playlist's, keeps what the
// playlist says, unread; where the album's order is asked, only a folder
// whose every track is so kept keeps the playlist's order, and otherwise
// every track is read. The rest are read through `needs.reader`; one that
// cannot be read gets the fallback line and a fault.
void ReadFolderTags(const FolderListing& listing, std::string_view folderBelowRoot, const Selection& selection,
                    const PlaylistFormat& format, const TagNeeds& needs, const PlaylistAsItIs& asItIs,
                    PlaylistFolder* folder, PathStyle style, FolderTags& tags);

// Whether the entry is listed in the folder's playlist.
inline bool IsListedTrack(const FolderEntry& entry, const Selection& selection) {
  // The listing keeps no file that is not a track; only the other kinds of
  // entry (a folder named like a track counts as one) need the question.
  return entry.type == EntryType::File || selection.IsTrack(entry.name);
}

}  // namespace rivulist
