#include "playlist/Builder.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "playlist/ListedNames.h"
#include "playlist/LowerUtf8.h"
#include "playlist/PathRules.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/PlaylistName.h"
#include "playlist/StepsInFlight.h"
#include "playlist/TrackNames.h"
#include "playlist/TrackOrder.h"
#include "playlist/WorkAhead.h"

namespace rivulist {

namespace {

// A folder the walk may enter, listed (and its playlist prepared) by a
// worker ahead of the walk or by the walk itself when no worker got to it
// first.
struct FolderJob final : AheadJob {
  std::string folder;          // with its trailing separator
  bool testDirectory = false;  // the parent's listing could not tell it is a folder
  bool linked = false;         // reached through a link, here or above
  std::string name;            // its entry's name in the parent's listing
  // The parent, open, until this folder is listed relative to it.
  std::shared_ptr<const OpenFolder> parentOpen;

  // Set once the job is done.
  bool isDirectory = false;
  bool listed = false;
  FolderListing listing;
  // Positions in `listing.entries` of the entries the walk would enter.
  std::vector<std::uint32_t> subfolders;
  bool holdsTracks = false;  // some entry is a track: the folder gets a playlist
  // The folder's playlist, when the job prepared it, with its label and
  // its file's name, made once.
  bool prepared = false;
  std::string label;
  std::string playlistName;
  StagedPlaylist staged;
};

// The job for the `n`th subfolder of a listed folder.
std::shared_ptr<FolderJob> MakeChild(FolderJob& parent, std::size_t n) {
  auto child = std::make_shared<FolderJob>();
  const FolderEntry& entry = parent.listing.entries[parent.subfolders[n]];
  child->folder = parent.folder + entry.name;
  child->folder.push_back(parent.folder.back());
  child->testDirectory = entry.type == EntryType::Unknown;
  // Below a link the folders' paths no longer say where they are: a link
  // to the root's parent leads back to the root by a plain name.
  child->linked = entry.link || parent.linked;
  child->listing.above = parent.listing.identity;
  child->name = entry.name;
  child->parentOpen = parent.listing.open;
  // Its last subfolder has its own hold on it: the parent need not stay
  // open for anything else.
  if (n + 1 == parent.subfolders.size()) parent.listing.open.reset();
  return child;
}

// Folders listed (and their playlists prepared) ahead of the walk: enough
// to keep a network share busy and to let workers on a fast disk do a long
// stretch between two waits, few enough that memory stays flat on any tree.
constexpr std::size_t kListingsAhead = 256;

// Renames on a share: as many at once as measured to keep the slow test
// mount's renames into one folder coming, and how many playlists may wait
// for theirs before the walk waits.
constexpr unsigned kRemoteRenamers = 8;
constexpr std::size_t kMostRenamesInFlight = 64;

// Whether a name ends in the playlist extension, in any case of its letters:
// the folder the name is in may ignore case.
bool MayBePlaylistName(std::string_view name) {
  return name.size() >= kPlaylistExtension.size() &&
         AsciiLower(name.substr(name.size() - kPlaylistExtension.size())) == kPlaylistExtension;
}

// Which entries of a listing the walk enters. Most entries are files the
// listing already named; they need no further question.
void FindSubfolders(FolderJob& job) {
  job.subfolders.clear();
  const std::vector<FolderEntry>& entries = job.listing.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FolderEntry& entry = entries[i];
    if (entry.hidden || entry.type == EntryType::File || HoldsLineBreak(entry.name)) continue;
    job.subfolders.push_back(static_cast<std::uint32_t>(i));
  }
}

// `names`, when given, also receives every name that could be a playlist's.
void ListFolder(FileSystem& fileSystem, const BuildSettings& settings, FolderJob& job, ListedNames* names) {
  job.isDirectory = !job.testDirectory || fileSystem.IsDirectory(job.folder);
  if (!job.isDirectory) {
    job.parentOpen.reset();
    return;
  }
  // Files that are no tracks play no further part; a root that holds a
  // playlist for each of 200,000 folders would otherwise keep every name.
  // Whether the folder holds tracks is learnt in the same pass, here on the
  // worker, so the walk's own thread never looks at the names again.
  const PathStyle style = fileSystem.Style();
  job.holdsTracks = false;
  job.listing.keep = [&settings, &job, style, names](std::string_view name, EntryType type) {
    if (names != nullptr && MayBePlaylistName(name)) names->Add(name, type);
    const bool track = IsTrackName(name, settings.nameLengthLimit, style);
    job.holdsTracks = job.holdsTracks || track;
    return type != EntryType::File || track;
  };
  job.listing.keepOpen = true;
  job.listed = job.parentOpen ? fileSystem.ListSubfolder(*job.parentOpen, job.name, job.folder, job.listing)
                              : fileSystem.ListFolder(job.folder, job.listing);
  job.parentOpen.reset();
  job.listing.keep = nullptr;
  if (!job.listed) return;
  // A link may lead back to a folder the walk is inside; only then is the
  // folder's identity worth a question where the listing did not tell it.
  if (job.linked && !job.listing.identity.known) job.listing.identity = fileSystem.IdentityOf(job.folder);
  FindSubfolders(job);
  // Only subfolders are opened relative to it.
  if (job.subfolders.empty()) job.listing.open.reset();
}

// A track of the folder being written; its lowered sort key lies in the
// shared key buffer, so no track needs an allocation of its own.
struct Track {
  std::size_t keyBegin;
  std::size_t keyEnd;
  std::string_view name;
};

// Each thread that prepares playlists keeps its buffers from one playlist to
// the next, so a large tree costs few allocations per folder.
struct Scratch {
  std::vector<Track> tracks;
  std::string keys;
  std::string bytes;
};

// Builds the folder's playlist bytes into `scratch.bytes`.
void BuildPlaylistBytes(const FolderListing& listing, std::string_view folderBelowRoot, const BuildSettings& settings,
                        PathStyle style, Scratch& scratch) {
  scratch.tracks.clear();
  scratch.keys.clear();
  for (const FolderEntry& entry : listing.entries) {
    // ListFolder keeps no file that is not a track; only the other kinds of
    // entry (a folder named like a track counts as one) need the question.
    if (entry.type != EntryType::File && !IsTrackName(entry.name, settings.nameLengthLimit, style)) continue;
    const std::size_t begin = scratch.keys.size();
    AppendLoweredTrackSortKey(entry.name, scratch.keys);
    scratch.tracks.push_back({begin, scratch.keys.size(), entry.name});
  }
  const std::string_view keys = scratch.keys;
  const auto key = [keys](const Track& track) { return keys.substr(track.keyBegin, track.keyEnd - track.keyBegin); };
  std::sort(scratch.tracks.begin(), scratch.tracks.end(),
            [&](const Track& a, const Track& b) { return TrackComesFirst(key(a), a.name, key(b), b.name); });
  BeginPlaylist(scratch.bytes, settings.byteOrderMark);
  for (const Track& track : scratch.tracks) AppendPlaylistLine(scratch.bytes, folderBelowRoot, track.name, style);
}

// Remembers names in a fixed 512 KiB: says whether a name may have been
// seen before (a false yes is rare and harmless) and never misses one that
// was. 200,000 names give a false yes about once in a hundred.
class NameFilter {
 public:
  // Adds the name; true when it may have been added before.
  bool Insert(const std::string& name) {
    const std::size_t hash = std::hash<std::string>{}(name);
    // Two probes from one hash: the hash itself, and the hash with its high
    // half folded into a multiple of it.
    const std::size_t first = hash % kBits;
    const std::size_t second = (hash >> 32 ^ hash * 0x9E3779B97F4A7C15ull) % kBits;
    const bool seen = bits_[first] && bits_[second];
    bits_[first] = true;
    bits_[second] = true;
    return seen;
  }

 private:
  static constexpr std::size_t kBits = std::size_t{1} << 22;
  std::vector<bool> bits_ = std::vector<bool>(kBits);
};

// Tells one playlist's bytes from another's without keeping them: a dry run
// remembers what it would have written under each name in a few bytes. Two
// unrelated hashes and the length make a false match beyond any real tree.
struct BytesDigest {
  std::size_t size = 0;
  std::uint64_t fnv = 0;
  std::size_t hash = 0;
  friend bool operator==(const BytesDigest&, const BytesDigest&) = default;
};

BytesDigest DigestOf(std::string_view bytes) {
  std::uint64_t fnv = 0xCBF29CE484222325ull;
  for (const char byte : bytes) fnv = (fnv ^ static_cast<unsigned char>(byte)) * 0x100000001B3ull;
  return {bytes.size(), fnv, std::hash<std::string_view>{}(bytes)};
}

// A playlist on its way: prepared by any thread, put in place by the walk.
struct PendingPlaylist {
  std::string label;
  std::string name;  // the file's name in the root
  std::shared_ptr<FolderJob> folder;
  StagedPlaylist staged;
};

// The walk keeps its own stack instead of recursing, so the deepest tree a
// file system allows cannot overflow the thread's stack. It alone decides
// what is visited and in which order playlists are put in place; workers
// only list and prepare ahead of it.
class Walk {
 public:
  Walk(FileSystem& fileSystem, const PlaylistTarget& target, LogList& log, const std::string& root,
       FolderBudget& budget, const BuildSettings& settings, BuildObserver* observer)
      : fs_(fileSystem),
        style_(fileSystem.Style()),
        log_(log),
        root_(root),
        budget_(budget),
        settings_(settings),
        observer_(observer),
        targetReason_(target.reason),
        target_(target.folder.get()),
        replacement_(target_, fs_.ProcessNumber(), targetReason_),
        storage_(fileSystem.StorageOf(root)),
        wantedWorkers_(Workers(storage_, settings)),
        ahead_(
            wantedWorkers_, kListingsAhead, [this](FolderJob& job, bool ahead) { ListAndPrepare(job, ahead); },
            [](const FolderJob& job) { return job.subfolders.size(); }, MakeChild, settings.startThread),
        // A dry run renames nothing.
        placing_(settings.dryRun ? 0 : Renamers(storage_, ahead_.Workers()), settings.startThread) {
    if (placing_.Threads() > 0) namesInAnyCase_ = std::make_unique<NameFilter>();
    if (ahead_.Workers() < wantedWorkers_ && observer_ != nullptr) {
      observer_->FewerThreads(wantedWorkers_, ahead_.Workers(), ahead_.StartFailure());
    }
  }

  void Run() {
    auto first = std::make_shared<FolderJob>();
    first->folder = root_;
    Enter(ahead_.First(std::move(first)));
    while (!stack_.empty()) {
      StopIfAsked();
      Frame& top = stack_.back();
      if (top.nextSubfolder < top.job->subfolders.size()) {
        std::shared_ptr<FolderJob> child = ahead_.Child(*top.job, top.nextSubfolder++);
        if (child->isDirectory) {
          Enter(std::move(child));
        } else {
          ahead_.Drop(*child);
        }
        continue;
      }
      std::shared_ptr<FolderJob> done = std::move(top.job);
      stack_.pop_back();
      ahead_.Drop(*done);
      Leave(std::move(done));
    }
    ReportPlaced(0);
  }

 private:
  struct Frame {
    std::shared_ptr<FolderJob> job;
    FolderIdentity identity;
    bool identityAsked = false;
    std::size_t nextSubfolder = 0;
  };

  // The threads besides the walk's own.
  static unsigned Workers(StorageKind storage, const BuildSettings& settings) {
    const unsigned jobs =
        settings.jobs != kJobsFitTheDisk ? settings.jobs : JobsFor(storage, std::thread::hardware_concurrency());
    return jobs > 1 ? jobs - 1 : 0;
  }

  // The threads that put playlists in place besides the walk's own: on a
  // share, where each rename waits for a round trip and several go at once.
  // A local disk makes them one after another however many ask.
  static unsigned Renamers(StorageKind storage, unsigned workers) {
    return storage == StorageKind::Remote ? std::min(workers, kRemoteRenamers) : 0;
  }

  bool IsOnStack(const FolderIdentity& identity) {
    if (!identity.known) return false;
    for (Frame& frame : stack_) {
      // Asked only now: a folder's identity costs a question on some systems.
      if (!frame.identity.known && !frame.identityAsked) {
        frame.identity = fs_.IdentityOf(frame.job->folder);
        frame.identityAsked = true;
      }
      if (frame.identity == identity) return true;
    }
    return false;
  }

  void Enter(std::shared_ptr<FolderJob> job) {
    // The folder is listed by now (the budget is checked only once a child
    // is listed); once the budget is spent it is dropped unvisited.
    if (budget_ <= 0) {
      --budget_;
      ahead_.Drop(*job);
      return;
    }
    // A link back to a folder the walk is inside would repeat it forever; it
    // is passed over without costing the budget.
    if (job->listed && IsOnStack(job->listing.identity)) {
      ahead_.Drop(*job);
      return;
    }
    if (--budget_ < 0 || !job->listed) {
      // Said where the walk meets it, so the report's order is the walk's.
      if (job->isDirectory && !job->listed && !job->listing.failure.empty() && observer_ != nullptr) {
        observer_->FolderUnreadable(job->folder, job->listing.failure);
      }
      ahead_.Drop(*job);
      return;
    }
    if (observer_ != nullptr) observer_->FolderVisited(job->folder);
    const FolderIdentity identity = job->listing.identity;
    stack_.push_back({std::move(job), identity});
  }

  std::string TheRootName() {
    if (!RootNameNeedsResolving(root_, style_)) return RootName(root_, style_);
    return RootName(fs_.ResolvedPath(root_), style_);
  }

  // One job: list a folder and prepare its playlist, on a worker ahead of
  // the walk or on the walk's thread when no worker got to it first (and at
  // -j 1): handing the preparing to another thread later would cost more
  // than the preparing itself on a fast disk. The walk still decides whether
  // the playlist is put in place; one it never reaches removes its temporary
  // file when the job goes. The root's playlist waits for the walk's end:
  // its name needs the root's own, and it is written last.
  void ListAndPrepare(FolderJob& job, bool ahead) {
    // The root is listed first, on the walk's thread, before any worker
    // prepares a playlist: its names tell which playlists exist already.
    const bool isRoot = job.folder == root_;
    const bool learnRootNames = isRoot && !ahead && !rootListed_;
    ListFolder(fs_, settings_, job, learnRootNames ? &rootNames_ : nullptr);
    if (learnRootNames && job.listed) {
      rootNames_.Seal();
      rootListed_ = true;
    }
    if (!job.listed || !job.holdsTracks || isRoot) return;
    try {
      job.label = PlaylistLabel(root_, job.folder, std::string(), style_);
      job.playlistName = PlaylistFileName(job.label, false, style_);
      job.staged = Stage(job, job.playlistName, Seen(job.playlistName));
      job.prepared = true;
    } catch (...) {
      // Whatever went wrong happens again when the walk prepares it, in its
      // own order.
      job.staged = StagedPlaylist();
    }
  }

  // The walk has finished the folder's subfolders: its playlist is next.
  void Leave(std::shared_ptr<FolderJob> folder) {
    if (!folder->holdsTracks) return;
    const bool isRoot = folder->folder == root_;
    auto pending = std::make_shared<PendingPlaylist>();
    const bool prepared = folder->prepared;
    if (prepared) {
      pending->label = std::move(folder->label);
      pending->name = std::move(folder->playlistName);
      pending->staged = std::move(folder->staged);
    } else {
      pending->label = PlaylistLabel(root_, folder->folder, isRoot ? TheRootName() : std::string(), style_);
      pending->name = PlaylistFileName(pending->label, isRoot, style_);
    }
    pending->folder = std::move(folder);
    // The root's playlist, or one whose preparing failed: the walk prepares
    // it now, and a failure then is the run's, in the walk's order.
    if (!prepared) Prepare(*pending, Seen(pending->name));
    PutInPlace(std::move(pending));
  }

  void Prepare(PendingPlaylist& pending, NameSeen seen) { pending.staged = Stage(*pending.folder, pending.name, seen); }

  StagedPlaylist Stage(const FolderJob& folder, const std::string& name, NameSeen seen) {
    thread_local Scratch scratch;
    BuildPlaylistBytes(folder.listing, StripRoot(root_, folder.folder), settings_, style_, scratch);
    return replacement_.Stage(name, scratch.bytes, !settings_.dryRun, seen);
  }

  // What the root's listing showed at a playlist's name, as the run began.
  NameSeen Seen(const std::string& name) const { return rootListed_ ? rootNames_.Look(name) : NameSeen::Unknown; }

  // Playlists are put in place in the walk's order, so which playlist wins
  // a shared name and what is on disk after a stop are as they would be
  // without any worker. On a share a few renames go at once, handed over in
  // that order; the ones in flight at a stop or an error still land, each
  // whole.
  void PutInPlace(std::shared_ptr<PendingPlaylist> pending) {
    StopIfAsked();
    // Before a name (in any case) this run may have put in place already,
    // every rename in flight ends: the two cannot overtake each other, and
    // the comparison below sees what is there.
    if (placing_.Threads() > 0 && namesInAnyCase_->Insert(LowerUtf8(pending->name))) ReportPlaced(0);
    // An earlier playlist of this run took the name after this one was
    // compared with the old file: compare again with what is there now.
    // What the root's listing showed no longer holds for that name.
    if (written_.Insert(pending->name)) Prepare(*pending, NameSeen::Unknown);
    if (settings_.dryRun) ForeseeOverEarlierWrites(*pending);
    pending->folder.reset();
    if (settings_.keepLabels) log_.push_back(pending->label);
    // A playlist that cannot be written ends the run where it stands in the
    // walk: nothing after it is handed over.
    const WriteOutcome outcome = pending->staged.outcome();
    const bool fails = outcome == WriteOutcome::CannotCreate || outcome == WriteOutcome::WriteFailed;
    if (placing_.Threads() == 0 || fails || settings_.dryRun) {
      ReportPlaced(0);
      if (!settings_.dryRun) pending->staged.PutInPlace();
      Report(*pending);
      return;
    }
    // Reported in the walk's order, once its rename (if any) has ended.
    const bool rename = pending->staged.pending();
    if (rename) placing_.Start([pending] { pending->staged.PutInPlace(); });
    toReport_.push_back({std::move(pending), rename});
    ReportPlaced(kMostRenamesInFlight);
  }

  // Reports the playlists handed over whose renames have ended, oldest
  // first, until at most `inFlight` are left.
  void ReportPlaced(std::size_t inFlight) {
    while (!toReport_.empty()) {
      if (toReport_.front().renamed && !placing_.TakeOldest(toReport_.size() > inFlight)) return;
      const std::shared_ptr<PendingPlaylist> pending = std::move(toReport_.front().pending);
      toReport_.pop_front();
      Report(*pending);
    }
  }

  void Report(const PendingPlaylist& pending) {
    const StagedPlaylist& staged = pending.staged;
    const std::string path = root_ + pending.name;
    if (observer_ != nullptr) observer_->PlaylistDone(pending.label, path, staged.outcome(), staged.reason());
    if (settings_.dryRun) return;
    const std::string failure = FailureMessage(staged.outcome(), path);
    if (!failure.empty()) throw PlaylistError(failure, staged.reason());
  }

  // A stop is an error like any other: what is staged goes with the walk.
  void StopIfAsked() const {
    if (settings_.stop != nullptr && settings_.stop->load(std::memory_order_relaxed)) throw RunStopped();
  }

  // A dry run leaves the disk as it was, so a playlist whose name an
  // earlier one of this run would have written is compared with those
  // bytes instead: what it reports is then what the run would do.
  void ForeseeOverEarlierWrites(PendingPlaylist& pending) {
    WriteOutcome outcome = pending.staged.outcome();
    if (outcome == WriteOutcome::CannotCreate || outcome == WriteOutcome::WriteFailed) return;
    BuildPlaylistBytes(pending.folder->listing, StripRoot(root_, pending.folder->folder), settings_, style_, foreseen_);
    const BytesDigest digest = DigestOf(foreseen_.bytes);
    const auto earlier = wouldHaveWritten_.find(pending.name);
    if (earlier != wouldHaveWritten_.end()) {
      outcome = earlier->second == digest ? WriteOutcome::Unchanged : WriteOutcome::Replaced;
      pending.staged = StagedPlaylist(pending.name, outcome);
    }
    // An unchanged playlist's bytes are those remembered, or the disk's,
    // where the next comparison looks anyway.
    if (outcome != WriteOutcome::Unchanged) wouldHaveWritten_[pending.name] = digest;
  }

  FileSystem& fs_;
  const PathStyle style_;
  LogList& log_;
  const std::string& root_;
  FolderBudget& budget_;
  const BuildSettings& settings_;
  BuildObserver* const observer_;
  const std::string& targetReason_;
  // The caller's, so it outlives the workers and the playlists they
  // prepare; the staging folder goes with the replacement, once nothing is
  // staged in it.
  PlaylistFolder* const target_;
  Replacement replacement_;
  std::vector<Frame> stack_;
  // The names put in place so far. A false match only costs one comparison
  // more, so a small filter serves any number of folders.
  NameFilter written_;
  // In a dry run only: the digest of what each name new or changed so far
  // would hold, and the walk's buffers to build it in.
  std::unordered_map<std::string, BytesDigest> wouldHaveWritten_;
  Scratch foreseen_;
  // Written on the walk's thread while it lists the root, before any worker
  // has a folder to list (workers start in WorkAhead's constructor but wait
  // for the root's listing); read-only after.
  ListedNames rootNames_;
  bool rootListed_ = false;
  const StorageKind storage_;
  const unsigned wantedWorkers_;
  struct Placed {
    std::shared_ptr<PendingPlaylist> pending;
    bool renamed;  // its rename was handed over
  };
  std::deque<Placed> toReport_;
  std::unique_ptr<NameFilter> namesInAnyCase_;
  // Last, so the workers stop before anything they use goes.
  OrderedWorkAhead<FolderJob> ahead_;
  // Started after the workers, who need threads more; and gone first, so
  // nothing handed over outlives its staging folder.
  StepsInFlight placing_;
};

}  // namespace

std::string FailureMessage(WriteOutcome outcome, const std::string& path) {
  switch (outcome) {
    case WriteOutcome::Created:
    case WriteOutcome::Replaced:
    case WriteOutcome::Unchanged: break;
    case WriteOutcome::CannotCreate: return "Unable to create file \"" + path + "\"";
    case WriteOutcome::WriteFailed: return "Stream write error";
  }
  return {};
}

PlaylistTarget OpenPlaylistTarget(FileSystem& fileSystem, const std::string& root) {
  PlaylistTarget target;
  target.folder = fileSystem.OpenPlaylistFolder(root, target.reason);
  return target;
}

void BuildPlaylists(FileSystem& fileSystem, LogList& log, const std::string& root, FolderBudget& budget,
                    const BuildSettings& settings, BuildObserver* observer) {
  BuildPlaylists(fileSystem, OpenPlaylistTarget(fileSystem, root), log, root, budget, settings, observer);
}

void BuildPlaylists(FileSystem& fileSystem, const PlaylistTarget& target, LogList& log, const std::string& root,
                    FolderBudget& budget, const BuildSettings& settings, BuildObserver* observer) {
  Walk(fileSystem, target, log, root, budget, settings, observer).Run();
}

}  // namespace rivulist
