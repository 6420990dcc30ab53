#include "playlist/Builder.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "playlist/PathRules.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/TrackNames.h"
#include "playlist/TrackOrder.h"

namespace rivulist {

namespace {

// A track of the folder being written; its lowered sort key lies in the
// walk's shared key buffer, so no track needs an allocation of its own.
struct Track {
  std::size_t keyBegin;
  std::size_t keyEnd;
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
    while (depth_ != 0) {
      OpenFolder& top = stack_[depth_ - 1];
      if (top.nextEntry < top.listing.entries.size()) {
        const FolderEntry& entry = top.listing.entries[top.nextEntry++];
        // Most entries are files the listing already named; they need no path.
        if (entry.hidden || entry.type == EntryType::File || HoldsLineBreak(entry.name)) continue;
        std::string path = top.folder + entry.name;
        if (IsFolder(entry, path)) Enter(WithTrailingSeparator(path, style_));
        continue;
      }
      WritePlaylist(top);
      --depth_;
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
    return identity.known && std::any_of(stack_.begin(), stack_.begin() + static_cast<std::ptrdiff_t>(depth_),
                                         [&](const OpenFolder& open) { return open.listing.identity == identity; });
  }

  void Enter(std::string folder) {
    // Once the budget is spent nothing can be visited, so spare the listing.
    if (budget_ <= 0) {
      --budget_;
      return;
    }
    // The slot above the top keeps the listing of the last folder closed at
    // this depth, whose entries the new listing overwrites in place.
    if (depth_ == stack_.size()) stack_.emplace_back();
    OpenFolder& slot = stack_[depth_];
    const bool listed = fs_.ListFolder(folder, slot.listing);
    // A link back to a folder the walk is inside would repeat it forever; it
    // is passed over without costing the budget.
    if (listed && IsOnStack(slot.listing.identity)) return;
    if (--budget_ < 0 || !listed) return;
    slot.folder = std::move(folder);
    slot.nextEntry = 0;
    ++depth_;
  }

  std::string_view Key(const Track& track) const {
    return std::string_view(keys_).substr(track.keyBegin, track.keyEnd - track.keyBegin);
  }

  void CollectTracks(const FolderListing& listing) {
    tracks_.clear();
    keys_.clear();
    for (const FolderEntry& entry : listing.entries) {
      if (IsTrackName(entry.name, settings_.nameLengthLimit, style_)) {
        const std::size_t begin = keys_.size();
        AppendLoweredTrackSortKey(entry.name, keys_);
        tracks_.push_back({begin, keys_.size(), entry.name});
      }
    }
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
    CollectTracks(open.listing);
    if (tracks_.empty()) return;

    // The root is labelled and named by its own name; every other folder by
    // its path below the root, flattened into one name for the playlist.
    const bool isRoot = open.folder == root_;
    const std::string label =
        isRoot ? RootName() : std::string(StripRoot(root_, WithoutTrailingSeparator(open.folder, style_)));
    log_.push_back(label);

    if (tracks_.size() >= 2) {
      // Names that lower alike keep one fixed order, so rerunning on the same
      // folder always gives the same bytes.
      std::sort(tracks_.begin(), tracks_.end(), [this](const Track& a, const Track& b) {
        const int order = CompareLoweredKeys(Key(a), Key(b));
        return order != 0 ? order < 0 : a.name < b.name;
      });
    }

    const std::string_view prefix = StripRoot(root_, open.folder);
    BeginPlaylist(bytes_, settings_.byteOrderMark);
    for (const Track& track : tracks_) AppendPlaylistLine(bytes_, prefix, track.name, style_);

    const std::string baseName = isRoot ? label : ReplaceAll(label, std::string(1, AddedSeparator(style_)), "_");
    const std::string path = root_ + baseName + std::string(kPlaylistExtension);
    switch (fs_.WriteWholeFile(path, bytes_)) {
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
  // Slots [0, depth_) are the open folders. Closed slots stay for reuse, as
  // do the buffers below: a large tree then costs few allocations per folder.
  std::vector<OpenFolder> stack_;
  std::size_t depth_ = 0;
  std::vector<Track> tracks_;
  std::string keys_;
  std::string bytes_;
};

}  // namespace

void BuildPlaylists(FileSystem& fileSystem, LogList& log, const std::string& root, const std::string& folder,
                    FolderBudget& budget, const BuildSettings& settings) {
  FolderScan(fileSystem, log, root, budget, settings).ScanFolder(folder);
}

}  // namespace rivulist
