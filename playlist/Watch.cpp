#include "playlist/Watch.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/FreeMemory.h"
#include "playlist/Builder.h"
#include "playlist/PathRules.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/RootRun.h"
#include "playlist/RunFolder.h"
#include "playlist/Selection.h"
#include "playlist/WatchedFolders.h"

namespace rivulist {

namespace {

using Clock = std::chrono::steady_clock;

// Often enough that a stop request between changes is heard at once.
constexpr std::chrono::milliseconds kLongestWait{200};

// The folder above `below` ("A/B/" gives "A/", "A/" the root's "").
std::string Above(std::string_view below) {
  if (below.empty()) return {};
  below.remove_suffix(1);
  const std::size_t slash = below.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(below.substr(0, slash + 1));
}

// Hears every report on its way to the caller's observer: counts what an
// update wrote, and keeps the names the watch itself put in place or
// removed, whose changes are no one else's.
class Hearing final : public RelayObserver {
 public:
  Hearing(BuildObserver* next, PathStyle style) : RelayObserver(next), style_(style) {}

  void PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                    const std::string& reason) override {
    if (outcome == WriteOutcome::Created || outcome == WriteOutcome::Replaced) {
      ++written;
      ++arrivals_[std::string(LastNamePart(path, style_))];
    }
    RelayObserver::PlaylistDone(label, path, outcome, reason);
  }

  void PlaylistRemoved(const std::string& name) override {
    ++departures_[name];
    RelayObserver::PlaylistRemoved(name);
  }

  // Whether this change of the playlist `name` is one the watch made: each
  // write is seen once as the file arriving, each removal once as it
  // leaving.
  bool Own(FolderChange::Kind kind, const std::string& name) {
    auto& made = kind == FolderChange::Kind::Arrived ? arrivals_ : departures_;
    if (kind != FolderChange::Kind::Arrived && kind != FolderChange::Kind::Left) return false;
    const auto at = made.find(name);
    if (at == made.end()) return false;
    if (--at->second == 0) made.erase(at);
    return true;
  }

  // Before an update: whatever the last one made was seen by now, since no
  // change came for the settle time; a name left here saw no change at all
  // (a dry run, a folder no watch covers).
  void Begin() {
    written = 0;
    arrivals_.clear();
    departures_.clear();
  }

  std::size_t written = 0;

 private:
  const PathStyle style_;
  std::unordered_map<std::string, unsigned> arrivals_;
  std::unordered_map<std::string, unsigned> departures_;
};

// What a root waits to be brought up to date with.
struct Pending {
  std::set<std::string> folders;
  std::set<std::string> playlists;
  bool rerun = false;
  bool empty() const { return folders.empty() && playlists.empty() && !rerun; }
  void Add(Pending&& other) {
    folders.merge(other.folders);
    playlists.merge(other.playlists);
    rerun = rerun || other.rerun;
  }
};

struct WatchedRoot {
  RootRun* run = nullptr;
  Pending pending;
  // What an update that met an error did not bring up to date.
  Pending retry;
  // Walked again at once: its changes were lost.
  bool urgent = false;
  // Why every change is a walk of the whole root again; empty when its
  // changes are all seen.
  std::string polling;
  Clock::time_point nextPoll;
};

class Watcher {
 public:
  Watcher(FileSystem& fileSystem, ChangeWatch* watch, const WatchSettings& settings, BuildObserver* observer)
      : fs_(fileSystem), watch_(watch), settings_(settings), hearing_(observer, fileSystem.Style()) {
    if (watch_ != nullptr) book_.emplace(*watch_);
  }

  RunOutcome Run(const std::vector<std::string>& paths, RunOptions options) {
    options.keepTree = true;
    options.goOn = true;
    options.listing = [this](const std::string& root, const std::string& path, std::string_view below) {
      Listing(root, path, below);
    };
    extension_ = PlaylistFormatFor(options.settings, fs_.Style()).extension;
    selection_.emplace(options.settings, fs_.Style());
    stop_ = options.settings.stop;
    prefix_ = RunFolderPrefix(fs_.ProcessNumber());
    action_.emplace(fs_, paths, std::move(options), &hearing_);
    const RunOutcome outcome = action_->Run();
    if (outcome.refused || action_->Roots().empty()) return outcome;
    Begin();
    hearing_.UpToDate(Watched(), hearing_.written);
    for (;;) {
      if (stop_ != nullptr && stop_->load()) return outcome;
      Clock::duration wait = kLongestWait;
      const Clock::time_point now = Clock::now();
      if (Waiting()) wait = std::min<Clock::duration>(wait, lastChange_ + settings_.settle - now);
      for (const WatchedRoot& root : roots_) {
        if (root.run != nullptr && !root.polling.empty()) wait = std::min<Clock::duration>(wait, root.nextPoll - now);
      }
      Take(std::max(std::chrono::duration_cast<std::chrono::milliseconds>(wait), std::chrono::milliseconds(0)));
      BringUpToDate();
    }
  }

 private:
  // The root's place among the watched ones, made on first sight: the
  // listing names it before its run exists.
  std::size_t IndexOf(const std::string& root) {
    const std::lock_guard lock(mutex_);
    const auto [at, made] = indexes_.try_emplace(root, indexes_.size());
    if (made) limitMet_.push_back(false);
    return at->second;
  }

  void Listing(const std::string& root, const std::string& path, std::string_view below) {
    if (!book_) return;
    // One watch on the root sees everything below it.
    if (watch_->CoversSubfolders() && !below.empty()) return;
    const std::size_t index = IndexOf(root);
    std::string reason;
    if (book_->Add(index, path, below, reason) == WatchAdded::LimitReached) {
      const std::lock_guard lock(mutex_);
      limitMet_[index] = true;
    }
  }

  void Begin() {
    const Clock::time_point now = Clock::now();
    std::set<std::string> seen;
    for (const std::unique_ptr<RootRun>& run : action_->Roots()) {
      // A root named twice is one tree to keep.
      if (!seen.insert(run->root()).second) continue;
      const std::size_t index = IndexOf(run->root());
      if (roots_.size() <= index) roots_.resize(index + 1);
      WatchedRoot& root = roots_[index];
      root.run = run.get();
      // A root whose build threw knows only part of its tree.
      root.pending.rerun = !run->TreeTrusted();
      const std::string shown = ShownFolder(run->root());
      std::string reason;
      if (!book_) {
        root.polling = "'" + shown + "': changes cannot be watched (" + settings_.noWatch + ")";
      } else if (fs_.StorageOf(run->root()) == StorageKind::Remote) {
        root.polling = "'" + shown + "' is on a network share";
      } else if (!run->IntoRoot() &&
                 book_->AddDestination(index, run->destination().path, reason) == WatchAdded::LimitReached) {
        limitMet_[index] = true;
      }
      if (root.polling.empty() && limitMet_[index]) {
        root.polling = "'" + shown + "': the system's limit of watched folders (" + watch_->Limit() + ") is reached";
      }
      if (!root.polling.empty()) {
        hearing_.Said(root.polling + ": checking every " + SecondsText(settings_.poll) + " s");
        root.nextPoll = now + settings_.poll;
      }
    }
    if (book_) {
      for (std::size_t index = 0; index < roots_.size(); ++index) book_->Settle(index, Trees());
    }
    // The first run's peak is behind; what the watch keeps is far less.
    GiveBackFreeMemory();
  }

  // Each root's tree by its place, null where none is kept.
  std::vector<KnownTree*> Trees() const {
    std::vector<KnownTree*> trees;
    for (const WatchedRoot& root : roots_) trees.push_back(root.run != nullptr ? root.run->tree() : nullptr);
    return trees;
  }

  std::size_t Watched() const {
    return std::count_if(roots_.begin(), roots_.end(), [](const WatchedRoot& root) { return root.run != nullptr; });
  }

  bool Waiting() const {
    return std::any_of(roots_.begin(), roots_.end(), [](const WatchedRoot& root) { return !root.pending.empty(); });
  }

  void Take(std::chrono::milliseconds timeout) {
    changes_.clear();
    if (watch_ != nullptr) {
      watch_->Wait(timeout, changes_);
    } else {
      std::this_thread::sleep_for(timeout);
    }
    for (const FolderChange& change : changes_) {
      if (Heard(change)) lastChange_ = Clock::now();
    }
  }

  // Files the change to the roots it concerns; whether it concerns any.
  bool Heard(const FolderChange& change) {
    if (change.kind == FolderChange::Kind::Lost && change.watch == 0) {
      for (WatchedRoot& root : roots_) root.urgent = true;
      return true;
    }
    // What the run stages beside its playlists is its own, wherever it is.
    if (StagedByThisRun(change.path)) return false;
    std::vector<WatchedFolders::Place> places = book_->PlacesOf(change.watch, Trees());
    std::erase_if(places, [&](const WatchedFolders::Place& place) {
      return place.root >= roots_.size() || roots_[place.root].run == nullptr;
    });
    // A playlist the watch put in place itself is no change to any root,
    // even one whose tree holds the folder it went into.
    const bool intoDestination = std::any_of(places.begin(), places.end(), [&](const WatchedFolders::Place& place) {
      return place.destination || (place.below.empty() && roots_[place.root].run->IntoRoot());
    });
    if (intoDestination && IsPlaylistName(change.path) && hearing_.Own(change.kind, change.path)) return false;
    bool heard = false;
    for (const WatchedFolders::Place& place : places) heard = HeardAt(roots_[place.root], place, change) || heard;
    if (change.kind == FolderChange::Kind::Ended) book_->Ended(change.watch);
    return heard;
  }

  bool HeardAt(WatchedRoot& root, const WatchedFolders::Place& place, const FolderChange& change) {
    using Kind = FolderChange::Kind;
    switch (change.kind) {
      case Kind::Lost: root.urgent = true; return true;
      case Kind::Ended:
        // The root itself gone or unmounted: only a whole walk can say so.
        if (!place.destination && place.below.empty()) root.pending.rerun = true;
        return !place.destination && place.below.empty();
      case Kind::Itself:
        if (place.destination) return false;
        root.pending.folders.insert(place.below);
        return true;
      case Kind::Arrived:
      case Kind::Modified:
      case Kind::Left: break;
    }
    std::string path = change.path;
    if (fs_.Style() == PathStyle::Windows) std::replace(path.begin(), path.end(), '\\', '/');
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (place.destination) {
      if (slash != std::string::npos || !IsPlaylistName(name)) return false;
      return HeardPlaylist(root, name);
    }
    const std::string folder = place.below + (slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
    if (folder.empty() && root.run->IntoRoot() && IsPlaylistName(name)) return HeardPlaylist(root, name);
    // Below a folder the walk left out, whose own change was seen as such
    // when it was made.
    if (!folder.empty() && !root.run->Knows(folder) && !root.run->Knows(Above(folder))) return false;
    // A mark that comes or goes changes whether the folder is walked at
    // all, which only the folder above can tell; any other entry changes
    // the folder's own playlist, or is a subfolder of its own.
    if (selection_->MarkOf(name) != Selection::Mark::None) {
      root.pending.folders.insert(folder);
    } else {
      root.pending.folders.insert(folder + name + "/");
    }
    return true;
  }

  bool HeardPlaylist(WatchedRoot& root, const std::string& name) {
    root.pending.playlists.insert(name);
    return true;
  }

  // Whether `path`, or a folder on its way, is one of this run's own.
  bool StagedByThisRun(const std::string& path) const {
    for (std::size_t at = path.find(prefix_); at != std::string::npos; at = path.find(prefix_, at + 1)) {
      if (at == 0 || path[at - 1] == '/' || path[at - 1] == '\\') return true;
    }
    return false;
  }

  bool IsPlaylistName(const std::string& name) const {
    return name.size() > extension_.size() && name.ends_with(extension_);
  }

  void BringUpToDate() {
    const Clock::time_point now = Clock::now();
    const bool settled = Waiting() && now - lastChange_ >= settings_.settle;
    std::vector<WatchedRoot*> due;
    for (WatchedRoot& root : roots_) {
      if (root.run == nullptr) continue;
      const bool polled = !root.polling.empty() && now >= root.nextPoll;
      if (root.urgent || polled || (settled && !root.pending.empty())) due.push_back(&root);
    }
    if (due.empty()) return;
    hearing_.Begin();
    for (WatchedRoot* root : due) Update(*root);
    hearing_.UpToDate(Watched(), hearing_.written);
  }

  void Update(WatchedRoot& root) {
    Pending work = std::exchange(root.pending, {});
    work.Add(std::exchange(root.retry, {}));
    const bool whole = root.urgent || !root.polling.empty() || work.rerun || !root.run->TreeTrusted();
    root.urgent = false;
    const std::size_t index = IndexOf(root.run->root());
    // A whole walk makes the tree anew: the watches its folders had are
    // given up unless the walk found them again.
    std::vector<std::uint64_t> before;
    if (whole && root.run->tree() != nullptr) before = root.run->tree()->Watches();
    try {
      if (whole) {
        root.run->Rerun(&hearing_, action_->RootPaths());
      } else {
        root.run->Update({work.folders.begin(), work.folders.end()}, &hearing_,
                         {work.playlists.begin(), work.playlists.end()});
      }
      // A folder that could not be listed is listed again with the next
      // change, whatever it is.
      if (root.run->MetErrors() && !whole) root.retry = std::move(work);
    } catch (const PlaylistError& error) {
      hearing_.Said(error.Line());
    }
    if (book_) book_->Settle(index, Trees(), std::move(before));
    if (whole) GiveBackFreeMemory();
    if (!root.polling.empty()) root.nextPoll = Clock::now() + settings_.poll;
  }

  FileSystem& fs_;
  ChangeWatch* const watch_;
  const WatchSettings& settings_;
  Hearing hearing_;
  std::optional<WatchedFolders> book_;
  std::optional<ActionRun> action_;
  std::string extension_;
  std::optional<Selection> selection_;
  std::string prefix_;
  const std::atomic<bool>* stop_ = nullptr;
  std::mutex mutex_;
  std::map<std::string, std::size_t> indexes_;
  std::vector<bool> limitMet_;
  std::vector<WatchedRoot> roots_;
  std::vector<FolderChange> changes_;
  Clock::time_point lastChange_;
};

}  // namespace

std::string SecondsText(std::chrono::milliseconds time) {
  std::string text = std::to_string(time.count() / 1000);
  if (const auto rest = time.count() % 1000; rest != 0) {
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.ends_with('0')) fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

RunOutcome WatchAction(FileSystem& fileSystem, ChangeWatch* watch, const std::vector<std::string>& paths,
                       RunOptions options, const WatchSettings& settings, BuildObserver* observer) {
  Watcher watcher(fileSystem, watch, settings, observer);
  return watcher.Run(paths, std::move(options));
}

}  // namespace rivulist
