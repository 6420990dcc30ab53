#include "playlist/Builder.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "playlist/LowerUtf8.h"
#include "playlist/PathRules.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/TrackNames.h"
#include "playlist/TrackOrder.h"

namespace rivulist {

namespace {

struct Track {
  std::string loweredKey;
  std::string_view name;
};

// One folder on the walk's stack: its listing serves both the subfolder pass
// and the track pass.
struct OpenFolder {
  std::string folder;  // with its trailing separator
  FolderListing listing;
  std::size_t nextEntry = 0;
};

// The walk keeps its own stack instead of recursing, so the deepest tree a
// file system allows cannot overflow the thread's stack.
class FolderScan {
 public:
  FolderScan(FileSystem& fileSystem, LogList& log, const std::string& root, FolderBudget& budget,
             const BuildSettings& settings)
      : fs_(fileSystem), style_(fileSystem.Style()), log_(log), root_(root), budget_(budget), settings_(settings) {}

  void ScanFolder(const std::string& folder) {
    Enter(WithTrailingSeparator(folder, style_));
    while (!stack_.empty()) {
      OpenFolder& top = stack_.back();
      if (top.nextEntry < top.listing.entries.size()) {
        const FolderEntry& entry = top.listing.entries[top.nextEntry++];
        if (entry.hidden || HoldsLineBreak(entry.name)) continue;
        std::string path = top.folder + entry.name;
        if (IsFolder(entry, path)) Enter(WithTrailingSeparator(path, style_));
        continue;
      }
      WritePlaylist(top);
      stack_.pop_back();
    }
  }

 private:
  bool IsFolder(const FolderEntry& entry, const std::string& path) {
    switch (entry.type) {
      case EntryType::Directory: return true;
      case EntryType::File: return false;
      case EntryType::Unknown: return fs_.IsDirectory(path);
    }
    return false;
  }

  bool IsOnStack(const FolderIdentity& identity) const {
    return identity.known && std::any_of(stack_.begin(), stack_.end(), [&](const OpenFolder& open) {
             return open.listing.identity == identity;
           });
  }

  void Enter(std::string folder) {
    // Once the budget is spent nothing can be visited, so spare the listing.
    if (budget_ <= 0) {
      --budget_;
      return;
    }
    FolderListing listing;
    const bool listed = fs_.ListFolder(folder, listing);
    // A link back to a folder the walk is inside would repeat it forever; it
    // is passed over without costing the budget.
    if (listed && IsOnStack(listing.identity)) return;
    if (--budget_ < 0 || !listed) return;
    stack_.push_back({std::move(folder), std::move(listing), 0});
  }

  std::vector<Track> CollectTracks(const FolderListing& listing) const {
    std::vector<Track> tracks;
    for (const FolderEntry& entry : listing.entries) {
      if (IsTrackName(entry.name, settings_.nameLengthLimit, style_)) {
        tracks.push_back({LowerUtf8(TrackSortKey(entry.name)), entry.name});
      }
    }
    return tracks;
  }

  // The root's own name; "." and ".." name no folder, so the real name of
  // the folder they stand for is taken instead.
  std::string RootName() const {
    const std::string_view name = LastNamePart(WithoutTrailingSeparator(root_, style_), style_);
    if (name != "." && name != "..") return std::string(name);
    const std::string resolved = fs_.ResolvedPath(root_);
    return std::string(LastNamePart(WithoutTrailingSeparator(resolved, style_), style_));
  }

  void WritePlaylist(const OpenFolder& open) {
    std::vector<Track> tracks = CollectTracks(open.listing);
    if (tracks.empty()) return;

    // The root is labelled and named by its own name; every other folder by
    // its path below the root, flattened into one name for the playlist.
    const bool isRoot = open.folder == root_;
    const std::string label =
        isRoot ? RootName() : std::string(StripRoot(root_, WithoutTrailingSeparator(open.folder, style_)));
    log_.push_back(label);

    if (tracks.size() >= 2) {
      // Names that lower alike keep one fixed order, so rerunning on the same
      // folder always gives the same bytes.
      std::sort(tracks.begin(), tracks.end(), [](const Track& a, const Track& b) {
        const int order = CompareLoweredKeys(a.loweredKey, b.loweredKey);
        return order != 0 ? order < 0 : a.name < b.name;
      });
    }

    const std::string_view prefix = StripRoot(root_, open.folder);
    std::vector<std::string> lines;
    lines.reserve(tracks.size());
    for (const Track& track : tracks) lines.push_back(PlaylistLine(prefix, track.name, style_));

    const std::string baseName = isRoot ? label : ReplaceAll(label, std::string(1, AddedSeparator(style_)), "_");
    const std::string path = root_ + baseName + std::string(kPlaylistExtension);
    switch (fs_.WriteWholeFile(path, PlaylistBytes(lines, settings_.byteOrderMark))) {
      case WriteOutcome::Written:
      case WriteOutcome::Unchanged: return;
      case WriteOutcome::CannotCreate: throw PlaylistError("Unable to create file \"" + path + "\"");
      case WriteOutcome::WriteFailed: throw PlaylistError("Stream write error");
    }
  }

  FileSystem& fs_;
  const PathStyle style_;
  LogList& log_;
  const std::string& root_;
  FolderBudget& budget_;
  const BuildSettings& settings_;
  std::vector<OpenFolder> stack_;
};

}  // namespace

void BuildPlaylists(FileSystem& fileSystem, LogList& log, const std::string& root, const std::string& folder,
                    FolderBudget& budget, const BuildSettings& settings) {
  FolderScan(fileSystem, log, root, budget, settings).ScanFolder(folder);
}

}  // namespace rivulist
