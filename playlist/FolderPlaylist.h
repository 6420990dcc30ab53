#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/Replacement.h"
#include "playlist/Selection.h"
#include "playlist/TrackDetails.h"

namespace rivulist {

// The buffers one thread builds playlists in, kept from one playlist to the
// next, so a large tree costs few allocations per folder.
struct PlaylistScratch {
  struct Track {
    std::size_t keyBegin;  // its lowered sort key lies in `keys`, so no track
    std::size_t keyEnd;    // needs an allocation of its own
    std::string_view name;
    std::uint32_t entry;  // its position in the listing
    std::uint64_t head;   // its key's head, where every track's run fits one
  };
  std::vector<Track> tracks;
  std::string keys;
  std::string bytes;
};

// Builds the playlist of one listed folder into `scratch.bytes`: its tracks,
// in natural order, each as a line of `format`. `folderBelowRoot` is the
// folder's path below the root in the core's form ("Artist/Album/"). With
// `tags`, each track's line is led by its info where the format has it, and
// with `albumOrder` the tracks come by disc and number first, those without
// either after the others, each run in natural order.
void BuildFolderPlaylist(const FolderListing& listing, std::string_view folderBelowRoot, const Selection& selection,
                         const PlaylistFormat& format, PlaylistScratch& scratch, const FolderTags* tags = nullptr,
                         bool albumOrder = false);

// A finished subfolder's lines, kept for the playlist of the folder above it
// when playlists gather their subfolders: its name in the folder's listing,
// and the lines of its own playlist, without the mark or the header, in the
// pieces they were made in.
struct GatheredLines {
  std::string name;
  std::vector<std::string> pieces;
};

// A folder's playlist once it is named and, where a worker got to it first,
// compared and staged; the walk decides whether it is put in place.
struct PreparedPlaylist {
  std::string label;  // as the window shows it
  std::string name;   // its file's name in the playlist folder
  StagedPlaylist staged;
  bool ready = false;  // named, compared and staged
};

}  // namespace rivulist
