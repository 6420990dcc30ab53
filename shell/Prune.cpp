#include "shell/Prune.h"

#include <algorithm>
#include <string_view>

#include "playlist/PathRules.h"
#include "playlist/PlaylistFormat.h"

namespace rivulist {

namespace {

// A playlist of a folder with 100,000 tracks is a few MiB; a file far
// larger than any playlist is no playlist of ours.
constexpr std::size_t kLargestPlaylist = 64 * 1024 * 1024;

// True while the line still leads to something below the open root. The
// Windows program writes `Artist\Album\1.mp3` into a tree it may share with
// this one; where `\` is an ordinary name byte the line is also read with
// `\` as the separator, so a playlist of the other program's layout is
// never taken for stale.
bool LineLeadsSomewhere(PlaylistFolder& folder, PathStyle style, std::string_view line) {
  if (folder.Holds(std::string(line))) return true;
  if (style != PathStyle::Posix || line.find('\\') == std::string_view::npos) return false;
  std::string other(line);
  std::replace(other.begin(), other.end(), '\\', '/');
  return folder.Holds(other);
}

}  // namespace

void PruneStalePlaylists(FileSystem& fileSystem, PlaylistFolder& folder, const std::string& root,
                         const std::unordered_set<std::string>& written, bool dryRun, const PruneReport& report) {
  // The listing only proposes names: each is read, judged and removed
  // through the open root, so a root swapped for a link since the run
  // cannot make another folder's file a candidate.
  FolderListing listing;
  if (!fileSystem.ListFolder(root, listing)) return;
  const PathStyle style = fileSystem.Style();
  const PlaylistFormat format;
  std::string bytes;
  for (const FolderEntry& entry : listing.entries) {
    const std::string& name = entry.name;
    if (entry.link || entry.type == EntryType::Directory) continue;
    if (!name.ends_with(format.extension) || written.contains(name)) continue;
    FileStamp stamp;
    if (!folder.ReadSmallFile(name, kLargestPlaylist, bytes, stamp)) continue;
    const auto lines = format.ReadLines(bytes);
    if (!lines) continue;
    // One line that could lead out of the root, in either layout, makes
    // the whole file not ours; nothing outside the root is even looked at.
    if (!std::all_of(lines->begin(), lines->end(), StaysBelowRootInEitherLayout)) continue;
    const bool stale = std::none_of(lines->begin(), lines->end(),
                                    [&](std::string_view line) { return LineLeadsSomewhere(folder, style, line); });
    if (!stale) continue;
    if (dryRun) {
      report.removed(name);
      continue;
    }
    std::string reason;
    switch (folder.RemoveFile(name, stamp, reason)) {
      case RemoveOutcome::Removed: report.removed(name); break;
      case RemoveOutcome::Changed:
        report.changed("Kept \"" + root + name + "\": it was replaced while it was pruned");
        break;
      case RemoveOutcome::Failed: report.failed("Unable to remove file \"" + root + name + "\": " + reason); break;
    }
  }
}

}  // namespace rivulist
