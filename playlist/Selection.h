#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/BuildSettings.h"
#include "playlist/FolderGlob.h"

namespace rivulist {

// Which entries of a folder's listing play a part in a build: the tracks a
// playlist lists, and the subfolders the walk enters. Asked in this one
// place by the listing, the walk and the playlist alike, so they can never
// disagree about an entry.
class Selection {
 public:
  // `leftOut`, when given, is a folder below the root (in the core's form,
  // "Playlists/") that is never entered: the one playlists go into.
  Selection(const BuildSettings& settings, PathStyle style, std::string leftOut = {});

  // A name shorter than the limit, on one line, whose extension is in the
  // track table whatever its case. A folder may be called like a track
  // ("Live.mp3"), and is then listed as one too.
  bool IsTrack(std::string_view name) const;
  // Whether the walk may enter the entry: not hidden, possibly a folder
  // (a listing that cannot tell is asked again later), and nameable on a
  // playlist line.
  bool MayEnter(const FolderEntry& entry) const;
  // Whether the walk enters the folder at this path below the root.
  bool Enters(std::string_view folderBelowRoot) const;
  // Whether the user left out the folder whose path below the root is
  // `below` ("Artist/Album/"), and with it everything below; never the
  // root.
  bool LeavesOut(std::string_view below) const;
  // What an entry named `name`, of any type, says of the folder that holds
  // it. `.nomedia` marks it as one the walk leaves out (the root is walked
  // all the same), and so, in Windows style, does any case of it, as that
  // system finds names. Elsewhere another case of it (`.NOMEDIA`) marks the
  // folder only where the folder ignores case, as a FAT or exFAT stick
  // does, so that one stick gives one result on either system: the walk asks
  // such a folder whether it finds the entry by kNoMedia.
  enum class Mark : std::uint8_t { None, NoMedia, NoMediaWhereCaseIsIgnored };
  Mark MarkOf(std::string_view name) const;
  static constexpr std::string_view kNoMedia = ".nomedia";

 private:
  std::size_t nameLengthLimit_;
  PathStyle style_;
  std::string leftOut_;
  std::vector<FolderGlob> exclude_;
  bool honourNoMedia_;
};

}  // namespace rivulist
