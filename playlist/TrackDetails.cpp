#include "playlist/TrackDetails.h"

#include <algorithm>
#include <memory>

#include "playlist/PathRules.h"

namespace rivulist {

namespace {

void AppendCleaned(std::string& line, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    line.push_back(byte < 0x20 || byte == 0x7F ? ' ' : c);
  }
}

}  // namespace

std::string TrackInfoLine(const TrackTags& tags, std::string_view name, PathStyle style) {
  std::string line(kTrackInfoStart);
  // Rounded to the nearest second, as players show it.
  line.append(tags.milliseconds < 0 ? std::string("-1") : std::to_string((tags.milliseconds + 500) / 1000));
  line.push_back(',');
  if (!tags.artist.empty()) {
    AppendCleaned(line, tags.artist);
    line.append(" - ");
  }
  if (!tags.title.empty()) {
    AppendCleaned(line, tags.title);
  } else {
    const std::string_view extension = ExtensionPart(name, style);
    AppendCleaned(line, name.substr(0, name.size() - extension.size()));
  }
  return line;
}

namespace {

// The entry's name as the folder's calls take it, in a buffer of the
// thread's own: a rerun asks it of every track.
const std::string& NameOf(const FolderEntry& entry) {
  thread_local std::string name;
  name.assign(entry.name);
  return name;
}

bool ChangedSince(PlaylistFolder* folder, const FolderEntry& entry, std::int64_t playlistModified) {
  std::int64_t modified = entry.modified;
  if (modified == FolderEntry::kTimeUnknown && (folder == nullptr || !folder->ModifiedTime(NameOf(entry), modified))) {
    return true;
  }
  return modified > playlistModified;
}

void KeepInfo(std::string_view info, TrackDetail& detail, FolderTags& tags) {
  detail.infoBegin = static_cast<std::uint32_t>(tags.infos.size());
  detail.infoSize = static_cast<std::uint32_t>(info.size());
  tags.infos.append(info);
}

void ReadTrack(PlaylistFolder* folder, const FolderEntry& entry, const TagNeeds& needs, PathStyle style,
               TrackDetail& detail, FolderTags& folderTags) {
  TrackTags tags;
  std::string reason = "cannot open the folder";
  std::unique_ptr<FileToRead> file = folder != nullptr ? folder->OpenTrack(NameOf(entry), reason) : nullptr;
  if (!file || !needs.reader->Read(*file, entry.name, tags, reason)) {
    tags = TrackTags();
    folderTags.faults.push_back({std::string(entry.name), reason});
  }
  detail.disc = tags.disc;
  detail.number = tags.track;
  if (needs.info) KeepInfo(TrackInfoLine(tags, entry.name, style), detail, folderTags);
}

}  // namespace

void ReadFolderTags(const FolderListing& listing, std::string_view folderBelowRoot, const Selection& selection,
                    const PlaylistFormat& format, const TagNeeds& needs, const PlaylistAsItIs& asItIs,
                    PlaylistFolder* folder, PathStyle style, FolderTags& tags) {
  const std::vector<FolderEntry>& entries = listing.entries;
  tags.byEntry.assign(entries.size(), TrackDetail());
  tags.infos.clear();
  tags.faults.clear();
  tags.read = true;
  // The playlist's tracks by their lines as written, sorted for a search:
  // a node and a hash per track in a map cost more than the few
  // comparisons on an album's lines.
  thread_local std::vector<std::uint32_t> byLine;
  thread_local std::vector<const PlaylistFormat::WrittenTrack*> still;
  byLine.clear();
  thread_local std::vector<PlaylistFormat::WrittenTrack> written;
  const bool read = asItIs.found && format.ReadTracks(asItIs.bytes, written);
  const std::int64_t playlistModified = asItIs.stamp.modified;
  if (read) {
    for (std::uint32_t i = 0; i < written.size(); ++i) byLine.push_back(i);
    // A line written twice is the first one's.
    std::sort(byLine.begin(), byLine.end(), [&](std::uint32_t a, std::uint32_t b) {
      const std::string_view lineA = written[a].line, lineB = written[b].line;
      return lineA < lineB || (lineA == lineB && a < b);
    });
    if (needs.info) tags.infos.reserve(asItIs.bytes.size());
  }
  // Which tracks the playlist still tells of: their line is there, with its
  // info where the format has it, and their bytes are no newer.
  still.assign(entries.size(), nullptr);
  bool allKept = true;
  thread_local std::string line;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!IsListedTrack(entries[i], selection)) continue;
    const PlaylistFormat::WrittenTrack* found = nullptr;
    if (!byLine.empty()) {
      line.clear();
      format.AppendLine(line, folderBelowRoot, entries[i].name);
      const std::string_view own = std::string_view(line).substr(0, line.size() - kLineEnd.size());
      const auto at = std::lower_bound(byLine.begin(), byLine.end(), own,
                                       [&](std::uint32_t a, std::string_view b) { return written[a].line < b; });
      if (at != byLine.end() && written[*at].line == own && !ChangedSince(folder, entries[i], playlistModified)) {
        found = &written[*at];
      }
    }
    still[i] = found;
    allKept = allKept && found != nullptr;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!IsListedTrack(entries[i], selection)) continue;
    TrackDetail& detail = tags.byEntry[i];
    // The album's order can be kept only whole: a track read anew has its
    // numbers, the others only their places.
    const bool keep = still[i] != nullptr && (!needs.order || allKept);
    if (!keep) {
      ReadTrack(folder, entries[i], needs, style, detail, tags);
      continue;
    }
    if (needs.info) KeepInfo(still[i]->info, detail, tags);
    if (needs.order) detail.number = static_cast<std::uint32_t>(still[i] - written.data()) + 1;
  }
}

}  // namespace rivulist
