#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "playlist/PoolThreads.h"

namespace rivulist {

class JobGraveyard;

// What the pool keeps of each job. A job type derives from it and adds what
// the job is and what it gives; the pool looks at neither. The rules of a
// job's life are stated with WorkAhead below.
class AheadJob : public std::enable_shared_from_this<AheadJob> {
 public:
  virtual ~AheadJob() = default;

  // How long the job's run waited on the storage, as the run measured it
  // (a folder's listing, not what was made of it): the pool calls on its
  // workers in reserve by it.
  std::chrono::steady_clock::duration waited{};

 private:
  friend class WorkAhead;
  friend class JobGraveyard;
  // The pool's, all under its lock but `error`, which whoever runs the job
  // sets before `done` is set under the lock.
  std::vector<std::uint32_t> order;  // where the walk meets it: child positions from the first job
  // Its children, in order, as far as made; each emptied once the walk has
  // taken it, so a job lives no longer than the walk needs it.
  std::vector<std::shared_ptr<AheadJob>> children;
  std::exception_ptr error;
  bool done = false;
  bool aheadOfWalk = false;  // run by a worker and not yet the walk's: counts against the bound
  bool dropped = false;
  bool queued = false;             // waiting in the pool for its next child to be made
  AheadJob* nextBuried = nullptr;  // in a JobGraveyard, once no one holds it
};

// Jobs a worker made, handed back by whichever thread let go of them last,
// for the worker to destroy between two jobs of its own. What a job holds
// was allocated where it was run; freed on another thread (the walk's, as
// it finishes each folder), it would take the allocator's lock of the
// worker that is allocating the next ones. Once closed, a job handed back
// is destroyed at once.
class JobGraveyard {
 public:
  JobGraveyard() = default;
  JobGraveyard(const JobGraveyard&) = delete;
  JobGraveyard& operator=(const JobGraveyard&) = delete;
  ~JobGraveyard() { Clear(); }

  // From any thread.
  void Bury(AheadJob* job);
  // Destroys every job handed back so far.
  void Clear();
  // From now on a job handed back is destroyed by the thread that hands
  // it back; those handed back already are destroyed here.
  void Close();

 private:
  std::atomic<AheadJob*> buried_{nullptr};
  std::atomic<bool> open_{true};
};

// An ordered prefetcher for a walk over a tree of jobs (for the builder: a
// folder to list and its playlist to prepare), which it knows only as
// AheadJobs with children: worker threads do the jobs ahead of the walk,
// nearest first in the walk's own order. The walk alone decides
// what is visited and what is made visible, so results never depend on
// timing. With no workers every job runs on the walk's thread when it is
// asked for: the same walk, one step at a time.
//
// Two invariants hold whatever the timing:
//   - Results become visible in the walk's order: Child hands out the
//     children of a job in order, each only once it is done; nothing a
//     worker did is seen before the walk asks for it.
//   - The walk never waits for work nobody has started: a job no worker
//     has taken the walk does itself on its own thread, so it waits only
//     for a worker that is busy with exactly what it needs.
//
// A job's life, each step under the pool's lock but the run:
//   - Made: the first by the walk, handed to First; every other by
//     `makeChild`, when a worker takes it or when the walk asks for a child
//     no worker has taken. Its place in the walk is fixed then, and its
//     parent holds it until the walk takes it.
//   - Run, once: by a worker, ahead of the walk (it then counts against the
//     bound until the walk takes it, it throws or it is dropped), or by the
//     walk on its own thread. Nothing else touches the job type's fields
//     while `run` fills them in.
//   - Done: marked with what `run` threw, if anything. A done job with
//     children yet to make (no error, not dropped, workers to make them) is
//     queued, standing in the walk's order for its next child, until its
//     last child is made or it is dropped.
//   - Taken by the walk: Child hands it out once done (First once run) and
//     the parent lets go of it; a job that threw is handed out as its error.
//   - Dropped: by Drop, or with a dropped ancestor. It leaves the queue, the
//     children made and not taken are dropped and let go, one still running
//     is dropped when it ends, and nothing below it is made any more.
//
// What each side may touch of a job type's own fields: `run` fills them in;
// the walk reads them once First or Child has returned the job (its run
// happened before, as the lock hands it over). Until the walk has taken
// the job's last child or dropped it, workers may call `makeChild` on it
// under the lock: `makeChild` reads the parent's results and may change
// only what the walk never reads, and the walk changes nothing
// `makeChild` reads. `childCount` reads a done job's results only.
class WorkAhead {
 public:
  using Run = std::function<void(AheadJob& job, bool ahead)>;
  // How many children a done job has.
  using ChildCount = std::function<std::size_t(const AheadJob& job)>;
  // Makes the `n`th child of a done job, under the pool's lock: cheap.
  using MakeChild = std::function<std::shared_ptr<AheadJob>(AheadJob& parent, std::size_t n)>;
  using StartThread = rivulist::StartThread;

  // `run` does a job; it runs on any thread, and is told whether a worker
  // runs it ahead of the walk. At most `jobsAhead` jobs are done ahead of
  // the walk at once. `startThread` starts each of the `workers` (empty:
  // std::thread); when one cannot be started, the pool goes on with those
  // that could, down to none (see PoolThreads).
  //
  // With `firstWorkers` below `workers`, only that many take jobs at first,
  // and the others wait in reserve: jobs that wait on the storage rather
  // than on a core (a cold disk's listings) are done faster by more threads,
  // and those a warm cache answers at once only slower. Once kTimedJobs
  // jobs in a row done ahead waited longer than kSlowJob on average (their
  // `waited`) kSlowRuns times in a row, past the first kStartingRuns such
  // runs, every worker takes jobs. A warm local disk lists a folder in 15 to 85 µs, a cold one in
  // 100 to 250 (a virtual machine's) or far more.
  WorkAhead(unsigned workers, std::size_t jobsAhead, Run run, ChildCount childCount, MakeChild makeChild,
            const StartThread& startThread = {}, unsigned firstWorkers = kAllWorkers);
  static constexpr unsigned kAllWorkers = ~0u;
  static constexpr unsigned kTimedJobs = 32;
  static constexpr std::chrono::microseconds kSlowJob{100};
  static constexpr unsigned kStartingRuns = 4;
  static constexpr unsigned kSlowRuns = 2;
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;
  // Stops the workers and waits for them; work not yet done is dropped.
  ~WorkAhead();

  // The workers that could be started, of those wanted.
  unsigned Workers() const { return workers_.Started(); }
  unsigned WantedWorkers() const { return workers_.Wanted(); }
  // How many take jobs now: all that were started, or fewer while the
  // others wait in reserve.
  unsigned ActiveWorkers();
  // Why the others could not, or empty.
  const std::string& StartFailure() const { return workers_.Failure(); }

  // A job `makeChild` made, held so that it is destroyed on the thread
  // that made it where that is one of the pool's workers, whichever thread
  // lets go of it last.
  template <typename Job>
  static std::shared_ptr<Job> Hold(std::unique_ptr<Job> job) {
    const std::shared_ptr<JobGraveyard>& yard = ThisWorkersGraveyard();
    if (!yard) return std::shared_ptr<Job>(std::move(job));
    return std::shared_ptr<Job>(job.release(), Burial{yard});
  }

  // The first job of the walk, done on this thread.
  std::shared_ptr<AheadJob> First(std::shared_ptr<AheadJob> job);
  // The `n`th child of `parent`: waits for the worker doing it, or does it
  // on this thread. A job's error is rethrown. `parent` is a job the walk
  // has and has not dropped, and `n` the next of its children the walk has
  // not taken (0, 1, … below its child count): asserted, and
  // std::logic_error in a build without asserts.
  std::shared_ptr<AheadJob> Child(AheadJob& parent, std::size_t n);
  // The walk will not go below this job (any more), one it has: nothing
  // below it is done ahead from now on.
  void Drop(AheadJob& job);

 private:
  struct Burial {
    std::shared_ptr<JobGraveyard> yard;
    void operator()(AheadJob* job) const { yard->Bury(job); }
  };
  // The graveyard of the worker this thread is, or none.
  static const std::shared_ptr<JobGraveyard>& ThisWorkersGraveyard();

  struct NearestFirst {
    bool operator()(const std::shared_ptr<AheadJob>& a, const std::shared_ptr<AheadJob>& b) const;
  };

  void Serve();
  // The pool's lock, tried as often as the threads taking jobs now make
  // worth it before the thread sleeps on it.
  std::unique_lock<std::mutex> Lock();
  void Relock(std::unique_lock<std::mutex>& lock);
  // Takes the nearest job waiting, runs it ahead of the walk and hands it
  // over; called and left with the lock held.
  void RunNearest(std::unique_lock<std::mutex>& lock);
  bool WalkMayHelp() const;
  void Timed(std::chrono::steady_clock::duration took);
  bool NextForWalk(const AheadJob& parent, std::size_t n) const;
  std::shared_ptr<AheadJob> NextChild(AheadJob& parent);
  void RunHere(AheadJob& job);
  void Complete(AheadJob& job);
  void WakeWorker();
  bool MayQueue(const AheadJob& job) const;
  void Queue(AheadJob& job);
  void Unqueue(AheadJob& job);
  void DropLocked(AheadJob& job);
  void Settle(AheadJob& job);
  void WakeWalk(const void* finished);
  template <typename Done>
  void WaitFor(std::unique_lock<std::mutex>& lock, const void* what, Done done);

  const Run run_;
  const ChildCount childCount_;
  const MakeChild makeChild_;
  const std::size_t jobsAhead_;
  // How often a thread tries the lock before it sleeps on it, for the
  // threads taking jobs now; read outside the lock.
  std::atomic<int> tries_;
  std::mutex mutex_;
  std::condition_variable reserve_;  // workers in reserve: called on, or stop
  unsigned active_;
  unsigned nextWorker_ = 0;
  unsigned timed_ = 0;
  unsigned timedRuns_ = 0;
  unsigned slowRuns_ = 0;
  std::chrono::steady_clock::duration timedTotal_{};
  std::condition_variable work_;  // something to do, or stop
  std::condition_variable done_;  // the job the walk waits for is done
  const void* walkWaitsFor_ = nullptr;
  std::set<std::shared_ptr<AheadJob>, NearestFirst> waiting_;
  std::size_t ahead_ = 0;
  std::size_t idle_ = 0;  // workers asleep, waiting for work
  bool stop_ = false;
  // Last: started once all the workers use is made, and stopped and joined
  // before any of it goes.
  PoolThreads workers_;
};

// The pool for jobs of one type, so the walk sees its own type.
template <typename Job>
class OrderedWorkAhead {
 public:
  OrderedWorkAhead(unsigned workers, std::size_t jobsAhead, std::function<void(Job&, bool ahead)> run,
                   std::function<std::size_t(const Job&)> childCount,
                   std::function<std::shared_ptr<Job>(Job& parent, std::size_t n)> makeChild,
                   const WorkAhead::StartThread& startThread = {}, unsigned firstWorkers = WorkAhead::kAllWorkers)
      : pool_(
            workers, jobsAhead, [run](AheadJob& job, bool ahead) { run(static_cast<Job&>(job), ahead); },
            [childCount](const AheadJob& job) { return childCount(static_cast<const Job&>(job)); },
            [makeChild](AheadJob& parent, std::size_t n) { return makeChild(static_cast<Job&>(parent), n); },
            startThread, firstWorkers) {}

  unsigned Workers() const { return pool_.Workers(); }
  unsigned ActiveWorkers() { return pool_.ActiveWorkers(); }
  unsigned WantedWorkers() const { return pool_.WantedWorkers(); }
  const std::string& StartFailure() const { return pool_.StartFailure(); }
  std::shared_ptr<Job> First(std::shared_ptr<Job> job) { return Cast(pool_.First(std::move(job))); }
  std::shared_ptr<Job> Child(Job& parent, std::size_t n) { return Cast(pool_.Child(parent, n)); }
  void Drop(Job& job) { pool_.Drop(job); }

 private:
  // Every job in the pool was made as a Job, by the walk.
  static std::shared_ptr<Job> Cast(std::shared_ptr<AheadJob> job) { return std::static_pointer_cast<Job>(job); }

  WorkAhead pool_;
};

}  // namespace rivulist
