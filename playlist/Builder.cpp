#include "playlist/Builder.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>

#include "platform/Cores.h"
#include "playlist/FolderOrder.h"
#include "playlist/FileBytes.h"
#include "playlist/FolderPlaylist.h"
#include "playlist/LaterClaims.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/PlaylistName.h"
#include "playlist/Selection.h"

namespace rivulist {

namespace {

// Renames on a share: as many at once as measured to keep the slow test
// mount's renames into one folder coming.
constexpr unsigned kRemoteRenamers = 8;

// The threads besides the walk's own, of so many jobs.
unsigned WorkersOf(unsigned jobs) { return jobs > 1 ? jobs - 1 : 0; }

// Those that take jobs at first.
unsigned Workers(StorageKind storage, const BuildSettings& settings) {
  return WorkersOf(settings.jobs != kJobsFitTheDisk ? settings.jobs : FirstJobsFor(storage, UsableCores()));
}

// The threads a walk may grow to when its listings turn out to wait on the
// disk (a cold cache), as a share's always do; a number of jobs the user
// gave is kept.
unsigned WorkersAtMost(StorageKind storage, const BuildSettings& settings) {
  if (settings.jobs != kJobsFitTheDisk) return WorkersOf(settings.jobs);
  return std::max(WorkersOf(JobsFor(storage, UsableCores())), kRemoteJobs - 1);
}

std::size_t BegunSize(const PlaylistFormat& format) {
  std::string start;
  format.Begin(start);
  return start.size();
}

}  // namespace

PlaylistFormat PlaylistFormatFor(const BuildSettings& settings, PathStyle style, std::string toRoot) {
  PlaylistFormat format = PlaylistFormat::Native(style, settings.byteOrderMark);
  if (settings.slashes) format.separator = '/';
  if (settings.m3uNames) format.extension = kM3uExtension;
  if (settings.extendedHeader || settings.trackInfo) format.header = kExtendedHeader;
  format.trackInfo = settings.trackInfo;
  format.toRoot = std::move(toRoot);
  // A URI is the same on either system.
  format.uri = settings.uriLines;
  if (settings.uriLines) format.separator = '/';
  format.absolute = settings.absoluteLines;
  return format;
}

namespace {

// One root's build: the walk hands each folder that holds tracks here, where
// its playlist is named and built, and the publisher puts it in place.
class RootBuild final : public WalkVisitor {
 public:
  RootBuild(FileSystem& fileSystem, const DestinationWay& place, const std::string& root, FolderBudget& budget,
            const BuildSettings& settings, BuildObserver* observer, const TreeWalk* treeWalk)
      : fs_(fileSystem),
        tree_(treeWalk != nullptr ? treeWalk->tree : nullptr),
        partOfTree_(treeWalk != nullptr && treeWalk->descend),
        style_(fileSystem.Style()),
        root_(root),
        format_(PlaylistFormatFor(settings, style_, place.linesToRoot ? *place.linesToRoot : place.toRoot)),
        selection_(settings, style_, LeftOut(place, root)),
        tagNeeds_{settings.tagReader, settings.trackInfo, settings.albumOrder},
        observer_(observer),
        intoRoot_(place.toRoot.empty()),
        includeSubfolders_(settings.includeSubfolders),
        begun_(BegunSize(format_)),
        claims_(fileSystem, root, selection_, settings,
                [target = place.destination] { return target->folder && target->folder->NamesIgnoreCase(); }),
        publisher_(*place.destination, settings.stop, observer),
        walkStorage_(fileSystem.StorageOf(root)),
        // A part of a tree is a few folders: threads would cost more than
        // they list.
        wantedWorkers_(treeWalk != nullptr && treeWalk->descend ? 0 : Workers(walkStorage_, settings)),
        walk_(fileSystem, root, selection_, budget,
              WalkSettings(wantedWorkers_,
                           treeWalk != nullptr && treeWalk->descend ? 0 : WorkersAtMost(walkStorage_, settings),
                           settings, treeWalk),
              *this, observer) {
    if (walk_.Workers() < wantedWorkers_ && observer != nullptr) {
      observer->FewerThreads(wantedWorkers_, walk_.Workers(), walk_.StartFailure());
    }
    // After the workers, who need threads more. A local disk makes renames
    // one after another however many ask.
    const unsigned renamers =
        place.destination->storage == StorageKind::Remote ? std::min(walk_.Workers(), kRemoteRenamers) : 0;
    publisher_.StartRenamers(renamers, settings.startThread);
  }

  void Run() {
    try {
      walk_.Run();
    } catch (const RunStopped&) {
      // The renames already handed over land whatever happens; each is
      // reported, so -v has a line for every playlist put in place.
      publisher_.Finish();
      throw;
    }
    publisher_.Finish();
  }

 private:
  static Walk::Settings WalkSettings(unsigned workers, unsigned atMost, const BuildSettings& settings,
                                     const TreeWalk* treeWalk) {
    Walk::Settings walk{atMost, settings.startThread, settings.stop, {}, {}, {}, false, {}, workers};
    if (treeWalk != nullptr) {
      walk.noteVisited = treeWalk->tree != nullptr;
      walk.start = treeWalk->start;
      walk.above = treeWalk->above;
      walk.descend = treeWalk->descend;
      walk.listing = treeWalk->listing;
    }
    return walk;
  }

  // The folder playlists go into, as a path below the root, when it lies
  // inside the tree: it holds no tracks, and may hold 200,000 playlists.
  static std::string LeftOut(const DestinationWay& place, const std::string& root) {
    if (place.toRoot.empty()) return {};
    if (!place.below.empty()) return place.below;
    if (!place.destination->path.starts_with(root)) return {};
    std::string below = place.destination->path.substr(root.size());
    for (char& c : below) c = c == '\\' ? '/' : c;
    return below;
  }

  // The root's listing shows which of its playlists exist already; the
  // playlists of another folder are looked for one by one.
  void RootEntry(std::string_view name, EntryType type) override {
    if (intoRoot_ && format_.MayBeFileName(name)) publisher_.Listed(name, type);
  }
  void RootListed() override {
    if (intoRoot_) publisher_.ListingDone();
  }

  // The root's playlist waits for the walk's end: its name needs the root's
  // own, and it is written last. One whose preparing fails here is
  // prepared again by the walk, so the failure is the run's, in the walk's
  // order.
  // A playlist that gathers its subfolders waits for them: the walk
  // builds it when they are done.
  // Tags are read here too, on the thread that listed the folder, while it
  // is open: a playlist that gathers its subfolders needs them as much.
  void Prepare(WalkedFolder& folder) override {
    if (folder.below.empty() || (includeSubfolders_ && !tagNeeds_.Any())) return;
    try {
      Name(folder, std::string());
      // The playlist as it was read for its tags is what the new bytes are
      // compared with: read once.
      PlaylistAsItIs asItIs;
      ReadTags(folder, &asItIs);
      if (includeSubfolders_) return;
      folder.playlist.staged = publisher_.Stage(folder.playlist.name, Bytes(folder), asItIs);
      folder.playlist.ready = true;
    } catch (...) {
      folder.playlist.staged = StagedPlaylist();
      folder.tags = FolderTags();
    }
  }

  void Finish(std::shared_ptr<WalkedFolder> folder) override {
    if (includeSubfolders_) {
      FinishGathering(*folder);
      return;
    }
    claims_.Finished(*folder);
    if (!folder->holdsTracks) {
      Record(*folder, {}, {});
      return;
    }
    PreparedPlaylist& playlist = folder->playlist;
    if (!playlist.ready) Name(*folder, folder->below.empty() ? TheRootName() : std::string());
    // Another folder's playlist may be the one its file holds: then this
    // one is neither compared nor written.
    if (!Record(*folder, playlist.name, {})) return;
    if (LaterTakes(*folder)) {
      publisher_.PassOver(std::move(playlist.label), playlist.name);
      return;
    }
    ReadTags(*folder);
    ReportFaults(*folder);
    if (!playlist.ready) playlist.staged = Stage(*folder);
    publisher_.Publish(std::move(playlist.label), playlist.name, std::move(playlist.staged),
                       [&] { return std::vector<std::string_view>{Bytes(*folder)}; });
  }

  // Whether a folder the walk finishes later takes the file of `folder`'s
  // playlist. In a part of the tree the tree itself tells.
  bool LaterTakes(const WalkedFolder& folder) {
    if (partOfTree_ || folder.below.empty()) return false;
    if (rootBaseName_.empty()) rootBaseName_ = PlaylistBaseName({}, TheRootName());
    const WalkedFolder* root = &folder;
    while (root->parent != nullptr) root = root->parent;
    return claims_.Taken(folder, rootBaseName_, includeSubfolders_ || root->holdsTracks);
  }

  // Tells the tree, if any, what the walk found in `folder`; true when the
  // file `playlist` is this folder's to write.
  bool Record(const WalkedFolder& folder, const std::string& playlist, std::string ownLines) {
    if (tree_ == nullptr) return true;
    tree_->Record(folder.below, playlist, SubfolderNames(folder), std::move(ownLines));
    return playlist.empty() || tree_->OwnerOf(playlist) == tree_->Find(folder.below);
  }

  // The subfolders the walk visited and those it kept as the tree knows
  // them, in the order of the listing.
  static std::vector<std::string> SubfolderNames(const WalkedFolder& folder) {
    std::vector<std::uint32_t> positions(folder.visited);
    positions.insert(positions.end(), folder.kept.begin(), folder.kept.end());
    std::sort(positions.begin(), positions.end());
    std::vector<std::string> names;
    names.reserve(positions.size());
    for (const std::uint32_t at : positions) names.emplace_back(folder.listing.entries[at].name);
    return names;
  }

  // Where playlists gather their subfolders, a subfolder the walk kept
  // gives the lines the tree knows of it.
  void GatherKept(WalkedFolder& folder) const {
    if (tree_ == nullptr) return;
    for (const std::uint32_t at : folder.kept) {
      const std::string name(folder.listing.entries[at].name);
      const KnownTree::Folder* known = tree_->Find(folder.below + name + "/");
      if (known == nullptr) continue;
      std::string lines;
      tree_->Gathered(*known, lines);
      if (!lines.empty()) folder.gathered.push_back({name, {std::move(lines)}});
    }
  }

  // The folder's own tracks, then what each subfolder gathered, in the order
  // a file manager shows them; handed up to the folder above once written.
  // The lines are passed on in the pieces each folder made, never copied
  // into one buffer: the root's playlist of a whole library is written and
  // compared piece by piece, so its lines are kept once.
  void FinishGathering(WalkedFolder& folder) {
    claims_.Finished(folder);
    GatherKept(folder);
    if (!folder.holdsTracks && folder.gathered.empty()) {
      Record(folder, {}, {});
      return;
    }
    std::sort(folder.gathered.begin(), folder.gathered.end(),
              [](const GatheredLines& a, const GatheredLines& b) { return FolderComesFirst(a.name, b.name); });
    Name(folder, folder.below.empty() ? TheRootName() : std::string());
    if (folder.holdsTracks) {
      ReadTags(folder);
      ReportFaults(folder);
    }
    std::vector<std::string> pieces;
    pieces.emplace_back(Bytes(folder));
    folder.tags = FolderTags();
    for (GatheredLines& below : folder.gathered) {
      for (std::string& piece : below.pieces) pieces.push_back(std::move(piece));
    }
    folder.gathered.clear();
    folder.gathered.shrink_to_fit();
    const std::vector<std::string_view> views(pieces.begin(), pieces.end());
    if (!Record(folder, folder.playlist.name, tree_ != nullptr ? pieces.front().substr(begun_) : std::string())) {
      // The tree knows a later folder that takes the file.
    } else if (LaterTakes(folder)) {
      publisher_.PassOver(std::move(folder.playlist.label), folder.playlist.name);
    } else {
      StagedPlaylist staged = publisher_.Stage(folder.playlist.name, views);
      publisher_.Publish(std::move(folder.playlist.label), folder.playlist.name, std::move(staged),
                         [&] { return views; });
    }
    if (folder.parent == nullptr) return;
    pieces.front().erase(0, begun_);
    folder.parent->gathered.push_back({folder.name, std::move(pieces)});
  }

  void Name(WalkedFolder& folder, const std::string& rootName) const {
    folder.playlist.label = PlaylistLabel(folder.below, rootName, style_);
    folder.playlist.name = format_.FileName(PlaylistBaseName(folder.below, rootName));
  }

  std::string TheRootName() {
    if (!RootNameNeedsResolving(root_, style_)) return RootName(root_, style_);
    return RootName(fs_.ResolvedPath(root_), style_);
  }

  // In a buffer of the thread's own, valid until its next playlist.
  std::string_view Bytes(const WalkedFolder& folder) const {
    thread_local PlaylistScratch scratch;
    BuildFolderPlaylist(folder.listing, folder.below, selection_, format_, scratch, &folder.tags,
                        tagNeeds_.order && tagNeeds_.reader != nullptr);
    return scratch.bytes;
  }

  // Once per folder, its playlist named: what the playlist as it is says of
  // its tracks is kept where it still holds, and the rest is read through
  // the folder as it was listed (by its path, where the listing could not
  // keep it open).
  void ReadTags(WalkedFolder& folder, PlaylistAsItIs* keep = nullptr) {
    if (!tagNeeds_.Any() || folder.tags.read) return;
    PlaylistAsItIs asItIs = publisher_.ReadAsItIs(folder.playlist.name);
    std::shared_ptr<PlaylistFolder> tracks = folder.listing.open;
    if (!tracks) {
      std::string reason;
      tracks = fs_.OpenPlaylistFolder(folder.path, reason);
    }
    ReadFolderTags(folder.listing, folder.below, selection_, format_, tagNeeds_, asItIs, tracks.get(), style_,
                   folder.tags);
    if (keep != nullptr) *keep = std::move(asItIs);
  }

  // In the walk's order, whichever thread read them.
  void ReportFaults(const WalkedFolder& folder) const {
    if (observer_ == nullptr) return;
    for (const TagFault& fault : folder.tags.faults)
      observer_->TrackWithoutTags(folder.path + fault.name, fault.reason);
  }

  StagedPlaylist Stage(const WalkedFolder& folder) { return publisher_.Stage(folder.playlist.name, Bytes(folder)); }

  FileSystem& fs_;
  KnownTree* const tree_;
  const bool partOfTree_;
  const PathStyle style_;
  const std::string& root_;
  const PlaylistFormat format_;
  const Selection selection_;
  const TagNeeds tagNeeds_;
  BuildObserver* const observer_;
  const bool intoRoot_;
  const bool includeSubfolders_;
  // How many bytes a playlist starts with before its first line.
  const std::size_t begun_;
  std::string rootBaseName_;
  LaterClaims claims_;
  // Outlives the walk, whose workers stage through it.
  Publisher publisher_;
  const StorageKind walkStorage_;
  const unsigned wantedWorkers_;
  Walk walk_;
};

}  // namespace

void BuildPlaylists(FileSystem& fileSystem, const std::string& root, FolderBudget& budget,
                    const BuildSettings& settings, BuildObserver* observer) {
  BuildPlaylists(fileSystem, OpenDestination(fileSystem, root, settings.dryRun), root, budget, settings, observer);
}

void BuildPlaylists(FileSystem& fileSystem, const PlaylistDestination& destination, const std::string& root,
                    FolderBudget& budget, const BuildSettings& settings, BuildObserver* observer) {
  BuildPlaylists(fileSystem, DestinationWay{&destination, {}, {}, {}}, root, budget, settings, observer);
}

void BuildPlaylists(FileSystem& fileSystem, const DestinationWay& place, const std::string& root, FolderBudget& budget,
                    const BuildSettings& settings, BuildObserver* observer, const TreeWalk* treeWalk) {
  RootBuild(fileSystem, place, root, budget, settings, observer, treeWalk).Run();
}

}  // namespace rivulist
