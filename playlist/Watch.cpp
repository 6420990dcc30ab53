/*
 * Runs the playlist action once with its trees kept, then loops on one thread: wait for changes,
 * file them on the roots, update the roots that are due. While a walk lists folders, its threads
 * call back to put watches on them, and once it is over the book of watched folders settles what
 * each watch covers. One index names a root in the roots, the trees, the limit flags and the book.
 * Roots that cannot be watched in full are also walked again on a timer.
 */
#include "playlist/Watch.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "platform/FreeMemory.h"
#include "playlist/ChangeFiling.h"
#include "playlist/RootRun.h"
#include "playlist/WatchHearing.h"
#include "playlist/WatchedFolders.h"

namespace rivulist {

namespace {

using Clock = std::chrono::steady_clock;

// Often enough that a stop request between changes is heard at once.
constexpr std::chrono::milliseconds kLongestWait{200};

class Watcher {
 public:
  Watcher(FileSystem& fileSystem, ChangeWatch* watch, const WatchSettings& settings, BuildObserver* observer)
      : fs_(fileSystem), watch_(watch), settings_(settings), hearing_(observer, fileSystem.Style()) {}

  RunOutcome Run(const std::vector<std::string>& paths, RunOptions options) {
    options.keepTree = true;
    options.goOn = true;
    options.listing = [this](const std::string& root, const std::string& path, std::string_view below) {
      Listing(root, path, below);
    };
    stop_ = options.settings.stop;
    // Both are made before the action runs, since the first walk already calls Listing, and before
    // the options are moved away below.
    if (watch_ != nullptr) {
      book_.emplace(*watch_);
      filing_.emplace(fs_.Style(), options, fs_.ProcessNumber(), *book_, hearing_);
    }
    action_.emplace(fs_, paths, std::move(options), &hearing_);
    const RunOutcome outcome = action_->Run();
    if (outcome.refused || action_->Roots().empty()) return outcome;
    Begin();
    hearing_.UpToDate(Watched(), hearing_.written);
    for (;;) {
      if (stop_ != nullptr && stop_->load()) return outcome;
      Clock::duration wait = kLongestWait;
      const Clock::time_point now = Clock::now();
      // With a settle time of 2 s, a change 1.9 s ago leaves a wait of 100 ms; one 0.5 s ago would
      // leave 1.5 s, cut to the 200 ms limit.
      if (Waiting()) wait = std::min<Clock::duration>(wait, lastChange_ + settings_.settle - now);
      for (const WatchedRoot& root : roots_) {
        if (root.run != nullptr && !root.polling.empty()) wait = std::min<Clock::duration>(wait, root.nextPoll - now);
      }
      // Rounded up, as a wait of 0.4 ms cut to 0 would spin until the time came; a time already
      // past gives a negative wait, raised to 0.
      Take(std::max(std::chrono::ceil<std::chrono::milliseconds>(wait), std::chrono::milliseconds(0)));
      BringUpToDate();
    }
  }

 private:
  // The root's place among the watched ones, made on first sight: the
  // listing names it before its run exists.
  std::size_t IndexOf(const std::string& root) {
    const std::lock_guard lock(mutex_);
    // The size is read before the insertion, so the first root gets 0 and the next 1; limitMet_
    // grows along and has a flag for each index.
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
      // The lock is needed even for a single flag: a vector of bool packs its flags into shared
      // words, and IndexOf may be growing it on another thread.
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
      // Indexes follow the order of first listing, not of this loop: index 2 may come first and
      // make three entries, and the loops over roots_ skip an entry without a run.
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
      // Only once roots_ is filled: Settle stops a watch that nothing covers, and a root not yet
      // in Trees() could lose one it shares.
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
    const std::vector<KnownTree*> trees = Trees();
    // Without a watch the list stays empty, so filing_, which is then not made, is not touched. A
    // change that File turns down does not restart the settle time.
    for (const FolderChange& change : changes_) {
      if (filing_->File(change, roots_, trees)) lastChange_ = Clock::now();
    }
  }

  void BringUpToDate() {
    const Clock::time_point now = Clock::now();
    // One time serves the roots together: with 2 s to settle, changes at 0 s and 1.5 s, even in
    // different roots, are settled at 3.5 s.
    const bool settled = Waiting() && now - lastChange_ >= settings_.settle;
    std::vector<WatchedRoot*> due;
    for (WatchedRoot& root : roots_) {
      if (root.run == nullptr) continue;
      const bool polled = !root.polling.empty() && now >= root.nextPoll;
      if (root.urgent || polled || (settled && !root.pending.empty())) due.push_back(&root);
    }
    if (due.empty()) return;
    // Once for the batch, so the count reported below covers the due roots together. With nothing
    // due this is not reached, which keeps the names still to be matched.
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
        // Given copies, so that `work` is still whole when it is kept for a retry below.
        root.run->Update({work.folders.begin(), work.folders.end()}, &hearing_,
                         {work.playlists.begin(), work.playlists.end()});
      }
      // A folder that could not be listed is listed again with the next
      // change, whatever it is.
      if (root.run->MetErrors() && !whole) root.retry = std::move(work);
    } catch (const PlaylistError& error) {
      hearing_.Said(error.Line());
    }
    // Also after an error: folders listed before it have watches that still wait to be given a
    // place.
    if (book_) book_->Settle(index, Trees(), std::move(before));
    if (whole) GiveBackFreeMemory();
    // Counted from the end of the update: a walk of 400 s with a poll time of 300 s would
    // otherwise be due again at once.
    if (!root.polling.empty()) root.nextPoll = Clock::now() + settings_.poll;
  }

  FileSystem& fs_;
  ChangeWatch* const watch_;
  const WatchSettings& settings_;
  WatchHearing hearing_;
  std::optional<WatchedFolders> book_;
  std::optional<ChangeFiling> filing_;
  std::optional<ActionRun> action_;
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
    // Adding 1000 keeps the leading zeros: 2050 ms has a rest of 50, so "1050" becomes "050", then
    // "05", and the text is "2.05". The rest is not 0 here, so some other digit stops the
    // trimming.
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
