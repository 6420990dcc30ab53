#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "playlist/Replacement.h"

namespace rivulist {

// The labels of the playlists written in one user action, in writing order.
using LogList = std::vector<std::string>;

// What a run reports as it goes, for a progress display or a report of what
// was written. Called on the thread that called the builder, in the order a
// walk on one thread would give, whatever the number of jobs.
class BuildObserver {
 public:
  virtual ~BuildObserver() = default;

  // A folder was visited (it took a unit of the budget and was listed).
  virtual void FolderVisited(const std::string& folder) { (void)folder; }

  // A folder the walk would have entered could not be listed; `reason` is
  // the system's words. The walk goes on without it.
  virtual void FolderUnreadable(const std::string& folder, const std::string& reason) { (void)folder, (void)reason; }

  // A folder the walk would have entered was left out, with everything
  // below it: the user excluded it, or it holds `.nomedia`. It took no unit
  // of the budget.
  virtual void FolderLeftOut(const std::string& folder) { (void)folder; }

  // Fewer worker threads than `wanted` could be started (the system was
  // short of threads or memory); the run goes on with `started`, which may
  // be none, and gives the same result.
  virtual void FewerThreads(unsigned wanted, unsigned started, const std::string& reason) {
    (void)wanted, (void)started, (void)reason;
  }
  // The same for the threads that put playlists in place on a share; the
  // renames then go on those started, or on the walk's own thread.
  virtual void FewerRenamers(unsigned wanted, unsigned started, const std::string& reason) {
    (void)wanted, (void)started, (void)reason;
  }

  // A playlist was put in place, was found unchanged, or failed. `path` is
  // the playlist file's; `reason` is the system's words for a failure. In
  // a dry run the outcome is what a real run would have done.
  virtual void PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                            const std::string& reason) {
    (void)label, (void)path, (void)outcome, (void)reason;
  }

  // The tags of the track at `path` could not be read (`reason` says why):
  // its line has the file's name and no length, and the run goes on.
  virtual void TrackWithoutTags(const std::string& path, const std::string& reason) { (void)path, (void)reason; }

  // A stale playlist, by its file name, was removed (in a dry run: would be).
  virtual void PlaylistRemoved(const std::string& name) { (void)name; }

  // Something the user is told on the standard error: a path that names no
  // folder, the folder to write into refused, a stale playlist kept or not
  // removed. `message` is the whole text, without the program's name. The
  // window shows none of it: a drop of files does nothing.
  virtual void Said(const std::string& message) { (void)message; }
  // A watch brought the playlists of its `roots` up to date after a change,
  // writing `written` of them (created or replaced) in that update; it
  // waits for the next change.
  virtual void UpToDate(std::size_t roots, std::size_t written) { (void)roots, (void)written; }
};

// Passes every report on to `next`, if given; a class that hears only some
// reports derives from it and overrides those.
class RelayObserver : public BuildObserver {
 public:
  explicit RelayObserver(BuildObserver* next) : next_(next) {}

  void FolderVisited(const std::string& folder) override {
    if (next_ != nullptr) next_->FolderVisited(folder);
  }
  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    if (next_ != nullptr) next_->FolderUnreadable(folder, reason);
  }
  void FolderLeftOut(const std::string& folder) override {
    if (next_ != nullptr) next_->FolderLeftOut(folder);
  }
  void FewerThreads(unsigned wanted, unsigned started, const std::string& reason) override {
    if (next_ != nullptr) next_->FewerThreads(wanted, started, reason);
  }
  void FewerRenamers(unsigned wanted, unsigned started, const std::string& reason) override {
    if (next_ != nullptr) next_->FewerRenamers(wanted, started, reason);
  }
  void PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                    const std::string& reason) override {
    if (next_ != nullptr) next_->PlaylistDone(label, path, outcome, reason);
  }
  void TrackWithoutTags(const std::string& path, const std::string& reason) override {
    if (next_ != nullptr) next_->TrackWithoutTags(path, reason);
  }
  void PlaylistRemoved(const std::string& name) override {
    if (next_ != nullptr) next_->PlaylistRemoved(name);
  }
  void Said(const std::string& message) override {
    if (next_ != nullptr) next_->Said(message);
  }
  void UpToDate(std::size_t roots, std::size_t written) override {
    if (next_ != nullptr) next_->UpToDate(roots, written);
  }

 private:
  BuildObserver* const next_;
};

// Keeps the label of every playlist a run reports, in writing order, for
// the window that shows them, and passes every report on to `next`. A
// command-line run never keeps them: on a large library they would be most
// of its memory.
class LabelLog final : public RelayObserver {
 public:
  explicit LabelLog(BuildObserver* next = nullptr) : RelayObserver(next) {}

  const LogList& labels() const { return labels_; }

  void PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                    const std::string& reason) override {
    // A playlist passed over was never written.
    if (outcome != WriteOutcome::NameRefused) labels_.push_back(label);
    RelayObserver::PlaylistDone(label, path, outcome, reason);
  }

 private:
  LogList labels_;
};

}  // namespace rivulist
