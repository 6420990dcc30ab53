#include "shell/Prune.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "playlist/PathRules.h"
#include "playlist/PlaylistFormat.h"

namespace rivulist {

namespace {

// A playlist of a folder with 100,000 tracks is a few MiB; a file far
// larger than any playlist is no playlist of ours.
constexpr std::size_t kLargestPlaylist = 64 * 1024 * 1024;

// True while the line still leads to something. The Windows program writes
// `Artist\Album\1.mp3` into a tree it may share with this one; where `\` is
// an ordinary name byte the line is also read with `\` as the separator, so
// a playlist of the other program's layout is never taken for stale.
bool LineLeadsSomewhere(FileSystem& fileSystem, const std::string& root, std::string_view line) {
  const PathStyle style = fileSystem.Style();
  // A line that could lead outside the root is not one of ours: keep it.
  if (!StaysBelowRoot(line, style)) return true;
  if (fileSystem.Exists(root + std::string(line))) return true;
  if (style != PathStyle::Posix || line.find('\\') == std::string_view::npos) return false;
  std::string other(line);
  std::replace(other.begin(), other.end(), '\\', '/');
  return fileSystem.Exists(root + other);
}

}  // namespace

void PruneStalePlaylists(FileSystem& fileSystem, const std::string& root,
                         const std::unordered_set<std::string>& written, bool dryRun, const PruneReport& report) {
  FolderListing listing;
  if (!fileSystem.ListFolder(root, listing)) return;
  std::unique_ptr<PlaylistFolder> folder;
  std::string bytes;
  for (const FolderEntry& entry : listing.entries) {
    const std::string& name = entry.name;
    // Only regular files are candidates: a link at the name is never
    // followed, whatever it leads to.
    if (entry.link || entry.type == EntryType::Directory) continue;
    if (!name.ends_with(kPlaylistExtension) || written.contains(name)) continue;
    if (!folder) {
      std::string reason;
      folder = fileSystem.OpenPlaylistFolder(root, reason);
      if (!folder) return;
    }
    if (!folder->ReadSmallFile(name, kLargestPlaylist, bytes)) continue;
    const auto lines = OwnPlaylistLines(bytes);
    if (!lines) continue;
    const bool stale = std::none_of(lines->begin(), lines->end(),
                                    [&](std::string_view line) { return LineLeadsSomewhere(fileSystem, root, line); });
    if (!stale) continue;
    std::string reason;
    if (dryRun || folder->RemoveFile(name, reason)) {
      report.removed(name);
    } else {
      report.failed("Unable to remove file \"" + root + name + "\": " + reason);
    }
  }
}

}  // namespace rivulist
