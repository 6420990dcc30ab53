#include "playlist/Prune.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "playlist/FileBytes.h"
#include "playlist/LowerUtf8.h"
#include "playlist/PathRules.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/Removal.h"
#include "playlist/RunErrors.h"

namespace rivulist {

namespace {

// True while the line still leads to something below the open root. The
// Windows program writes `Artist\Album\1.mp3` into a tree it may share with
// this one; where `\` is an ordinary name byte the line is also read with
// `\` as the separator, so a playlist of the other program's layout is
// never taken for stale.
bool LineLeadsSomewhere(FileSystem& fileSystem, const PlaylistFolder& folder, std::string_view line) {
  if (folder.Exists(std::string(line))) return true;
  if (fileSystem.Style() != PathStyle::Posix || line.find('\\') == std::string_view::npos) return false;
  std::string other(line);
  std::replace(other.begin(), other.end(), '\\', '/');
  return folder.Exists(other);
}

// Whether the folder takes `name`, which it lists, as one name with the
// same name in the other case of its ASCII letters (FAT, exFAT, NTFS under
// Windows): a folder that keeps case either lists that other name too or
// has nothing there. A look that fails says nothing, and the folder is
// taken to keep case: names then match only as they are, and a playlist
// that matches none is judged by its tracks alone.
bool IgnoresCase(PlaylistFolder& folder, const FolderListing& listing, const std::string& name) {
  std::string other = name;
  for (char& c : other) {
    const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    if (lower || upper) c = static_cast<char>(c ^ 0x20);
  }
  if (other == name) return false;
  for (const FolderEntry& entry : listing.entries) {
    if (entry.name == other) return false;
  }
  NameKind kind = NameKind::Absent;
  FileMarks marks;
  std::string reason;
  return folder.Look(other, kind, marks, reason) && kind != NameKind::Absent;
}

// Names as the folder matches them: as they are where it keeps case,
// lowered where it ignores case.
class NameMatch {
 public:
  NameMatch(bool ignoresCase, const std::unordered_set<std::string>& names) : ignoresCase_(ignoresCase), names_(names) {
    if (!ignoresCase_) return;
    for (const std::string& name : names) lowered_.insert(LowerUtf8(name));
  }
  bool Holds(std::string_view name) const {
    return ignoresCase_ ? lowered_.contains(LowerUtf8(name)) : names_.contains(std::string(name));
  }

 private:
  const bool ignoresCase_;
  const std::unordered_set<std::string>& names_;
  std::unordered_set<std::string> lowered_;
};

bool IsCandidate(const FolderEntry& entry) { return !entry.link && entry.type != EntryType::Directory; }

// Removes `name` from the place when it is a playlist of ours and stale:
// `notWritten` (the run's set for its folder is whole without it), or every
// line leading to nothing. `bytes` is a buffer kept from one file to the
// next.
void PruneIfStale(FileSystem& fileSystem, const PrunePlace& place, Removal& removal, const std::string& name,
                  bool notWritten, std::string& bytes, const PruneReport& report) {
  FileStamp stamp;
  if (!ReadPlaylistFile(*place.folder, name, bytes, stamp)) return;
  const std::vector<std::vector<std::string>> readings = place.format.ReadingsOfAnyForm(bytes);
  if (readings.empty()) return;
  // One line that could lead out of the root, in either layout, makes the
  // whole file not ours; nothing outside the root is even looked at.
  for (const std::vector<std::string>& lines : readings) {
    if (!std::all_of(lines.begin(), lines.end(), StaysBelowRootInEitherLayout)) return;
  }
  // A file that reads both as paths and as URIs is stale only when neither
  // reading leads anywhere.
  const bool stale = notWritten || std::all_of(readings.begin(), readings.end(), [&](const auto& lines) {
                       return std::none_of(lines.begin(), lines.end(), [&](std::string_view line) {
                         return LineLeadsSomewhere(fileSystem, *place.root, line);
                       });
                     });
  if (!stale) return;
  std::string reason;
  switch (removal.Remove(name, stamp, bytes, reason)) {
    case RemoveOutcome::Removed: report.removed(name); break;
    case RemoveOutcome::Changed:
      report.changed("Kept \"" + place.path + name + "\": it was replaced while it was pruned");
      break;
    case RemoveOutcome::Failed: report.failed("Unable to remove file \"" + place.path + name + "\": " + reason); break;
  }
}

}  // namespace

void PruneStalePlaylists(FileSystem& fileSystem, PlaylistFolder& folder, const std::string& root,
                         const std::unordered_set<std::string>& written, const std::unordered_set<std::string>& visited,
                         const PruneReport& report) {
  PruneStalePlaylists(fileSystem, PrunePlace{&folder, root, &folder, PlaylistFormat()}, written, visited, report);
}

void PruneStalePlaylists(FileSystem& fileSystem, const PrunePlace& place,
                         const std::unordered_set<std::string>& written, const std::unordered_set<std::string>& visited,
                         const PruneReport& report) {
  PlaylistFolder& folder = *place.folder;
  const PlaylistFormat& format = place.format;
  // The listing only proposes names: each is read, judged and removed
  // through the open root, so a root swapped for a link since the run
  // cannot make another folder's file a candidate.
  FolderListing listing;
  if (!fileSystem.ListFolder(place.path, listing)) return;
  // Every playlist name holds letters, so the first name that may be one
  // tells how the folder matches names; without one there is nothing to do.
  const auto first = std::find_if(listing.entries.begin(), listing.entries.end(), [&](const FolderEntry& entry) {
    return IsCandidate(entry) && format.MayBeFileNameOfAnyForm(entry.name, true);
  });
  if (first == listing.entries.end()) return;
  const bool ignoresCase = IgnoresCase(folder, listing, std::string(first->name));
  const NameMatch writtenNames(ignoresCase, written), visitedNames(ignoresCase, visited);
  Removal removal(folder, fileSystem.ProcessNumber());
  std::string bytes;
  for (const FolderEntry& entry : listing.entries) {
    // Before each file, so a stop ends pruning where a removal would begin.
    StopIfAsked(place.stop);
    const std::string_view name = entry.name;
    if (!IsCandidate(entry) || !format.MayBeFileNameOfAnyForm(name, ignoresCase)) continue;
    if (writtenNames.Holds(name)) continue;
    // A folder the run visited and wrote no playlist for has none, whatever
    // its old one still lists: the run's own set is complete there. A set
    // of the other extension may be kept for another player.
    const bool notWritten = format.MayBeFileName(name, ignoresCase) &&
                            visitedNames.Holds(name.substr(0, name.size() - format.extension.size()));
    PruneIfStale(fileSystem, place, removal, std::string(name), notWritten, bytes, report);
  }
}

void PruneStalePlaylist(FileSystem& fileSystem, const PrunePlace& place, const std::string& name,
                        const PruneReport& report) {
  StopIfAsked(place.stop);
  Removal removal(*place.folder, fileSystem.ProcessNumber());
  std::string bytes;
  PruneIfStale(fileSystem, place, removal, name, false, bytes, report);
}

}  // namespace rivulist
