#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/Replacement.h"

namespace rivulist {

// A folder the walk may enter, listed by a worker ahead of the walk or by
// the walk itself when no worker got to it first.
struct FolderJob : std::enable_shared_from_this<FolderJob> {
  std::string folder;          // with its trailing separator
  bool testDirectory = false;  // the parent's listing could not tell it is a folder
  bool linked = false;         // reached through a link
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
  std::exception_ptr error;
  // The folder's playlist, when the worker that listed it also prepared it.
  bool prepared = false;
  StagedPlaylist staged;

  // The pool's own, under its lock.
  std::vector<std::uint32_t> order;  // where the walk meets it: child positions from the first folder
  // Jobs for `subfolders`, in order, as far as made; emptied once the walk
  // has taken one, so a listing lives no longer than the walk needs it.
  std::vector<std::shared_ptr<FolderJob>> children;
  bool done = false;
  bool aheadOfWalk = false;  // counts against the bound on work ahead
  bool dropped = false;
  bool queued = false;  // waiting in the pool for its next child to be listed
};

// Worker threads that list folders ahead of the walk, nearest first in the
// walk's own order. The walk alone decides
// what is visited and what is made visible, so results never depend on
// timing. With no workers every job runs on the walk's thread when it is
// asked for: the same walk, one step at a time.
//
// Two invariants hold whatever the timing:
//   - Results become visible in the walk's order: Subfolder hands out the
//     children of a folder in order, each only once it is done; nothing a
//     worker did is seen before the walk asks for it.
//   - The walk never waits for work nobody has started: a folder no worker
//     has taken the walk lists itself on its own thread, so it waits only
//     for a worker that is busy with exactly what it needs.
class WorkAhead {
 public:
  // `list` fills a job's results; it runs on any thread, and is told whether
  // a worker runs it ahead of the walk. At most `listingsAhead` folders are
  // listed ahead of the walk at once.
  // `startThread` starts each worker (empty: std::thread); when one cannot
  // be started, the pool goes on with those that could, down to none.
  WorkAhead(unsigned workers, std::size_t listingsAhead, std::function<void(FolderJob&, bool ahead)> list,
            const std::function<std::thread(std::function<void()>)>& startThread = {});
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;
  // Stops the workers and waits for them; work not yet done is dropped.
  ~WorkAhead();

  // The workers that could be started.
  unsigned Workers() const { return static_cast<unsigned>(workers_.size()); }
  // Why the others could not, or empty.
  const std::string& StartFailure() const { return startFailure_; }

  // The first folder of the walk, listed on this thread.
  std::shared_ptr<FolderJob> First(std::string folder);
  // The job of the `n`th of `parent`'s subfolders, asked in order (0, 1, …):
  // waits for the worker listing it, or lists it on this thread.
  std::shared_ptr<FolderJob> Subfolder(FolderJob& parent, std::size_t n);
  // The walk will not go below this folder (any more): nothing below it is
  // listed ahead from now on.
  void Drop(FolderJob& job);

 private:
  struct NearestFirst {
    bool operator()(const std::shared_ptr<FolderJob>& a, const std::shared_ptr<FolderJob>& b) const;
  };

  void Serve();
  std::shared_ptr<FolderJob> MakeChild(FolderJob& parent);
  void Run(FolderJob& job);
  void Complete(FolderJob& job);
  void WakeWorker();
  void Queue(FolderJob& job);
  void Unqueue(FolderJob& job);
  void DropLocked(FolderJob& job);
  void Settle(FolderJob& job);
  void WakeWalk(const void* finished);
  template <typename Done>
  void WaitFor(std::unique_lock<std::mutex>& lock, const void* what, Done done);

  std::function<void(FolderJob&, bool ahead)> list_;
  const std::size_t listingsAhead_;
  std::mutex mutex_;
  std::condition_variable work_;  // something to do, or stop
  std::condition_variable done_;  // the job the walk waits for is done
  const void* walkWaitsFor_ = nullptr;
  std::set<std::shared_ptr<FolderJob>, NearestFirst> waiting_;
  std::size_t ahead_ = 0;
  std::size_t idle_ = 0;  // workers asleep, waiting for work
  bool stop_ = false;
  std::vector<std::thread> workers_;
  std::string startFailure_;
};

}  // namespace rivulist
