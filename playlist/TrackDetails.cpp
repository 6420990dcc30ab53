#include "playlist/TrackDetails.h"

#include <memory>
#include <optional>
#include <unordered_map>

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

// What the playlist as it is says of each of its lines, by the line as
// written.
struct Kept {
  std::string_view info;
  std::uint32_t position = 0;
};

bool ChangedSince(PlaylistFolder* folder, const FolderEntry& entry, std::int64_t playlistModified) {
  std::int64_t modified = entry.modified;
  if (modified == FolderEntry::kTimeUnknown && (folder == nullptr || !folder->ModifiedTime(entry.name, modified))) {
    return true;
  }
  return modified > playlistModified;
}

void ReadTrack(PlaylistFolder* folder, const FolderEntry& entry, const TagNeeds& needs, PathStyle style,
               TrackDetail& detail, std::vector<TagFault>& faults) {
  TrackTags tags;
  std::string reason = "cannot open the folder";
  std::unique_ptr<FileToRead> file = folder != nullptr ? folder->OpenTrack(entry.name, reason) : nullptr;
  if (!file || !needs.reader->Read(*file, entry.name, tags, reason)) {
    tags = TrackTags();
    faults.push_back({entry.name, reason});
  }
  detail.disc = tags.disc;
  detail.number = tags.track;
  if (needs.info) detail.info = TrackInfoLine(tags, entry.name, style);
}

}  // namespace

void ReadFolderTags(const FolderListing& listing, std::string_view folderBelowRoot, const Selection& selection,
                    const PlaylistFormat& format, const TagNeeds& needs, const PlaylistAsItIs& asItIs,
                    PlaylistFolder* folder, PathStyle style, FolderTags& tags) {
  const std::vector<FolderEntry>& entries = listing.entries;
  tags.byEntry.assign(entries.size(), TrackDetail());
  tags.faults.clear();
  tags.read = true;
  std::unordered_map<std::string_view, Kept> kept;
  std::optional<std::vector<PlaylistFormat::WrittenTrack>> written;
  if (asItIs.found) written = format.ReadTracks(asItIs.bytes);
  const std::int64_t playlistModified = asItIs.stamp.modified;
  if (written) {
    kept.reserve(written->size());
    for (std::uint32_t i = 0; i < written->size(); ++i) kept.emplace((*written)[i].line, Kept{(*written)[i].info, i});
  }
  // Which tracks the playlist still tells of: their line is there, with its
  // info where the format has it, and their bytes are no newer.
  std::vector<const Kept*> still(entries.size(), nullptr);
  bool allKept = true;
  std::string line;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!IsListedTrack(entries[i], selection)) continue;
    const Kept* found = nullptr;
    if (!kept.empty()) {
      line.clear();
      format.AppendLine(line, folderBelowRoot, entries[i].name);
      line.resize(line.size() - kLineEnd.size());
      const auto at = kept.find(line);
      if (at != kept.end() && !ChangedSince(folder, entries[i], playlistModified)) found = &at->second;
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
      ReadTrack(folder, entries[i], needs, style, detail, tags.faults);
      continue;
    }
    if (needs.info) detail.info.assign(still[i]->info);
    if (needs.order) detail.number = still[i]->position + 1;
  }
}

}  // namespace rivulist
