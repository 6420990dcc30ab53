#include "playlist/WorkAhead.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/Cores.h"

namespace rivulist {

namespace {

// The pool's lock is held for a few hundred nanoseconds at a time, by the
// walk and every worker once or twice a folder: a thread that went to sleep
// on it at once would spend more on being woken than on the wait itself
// (on a warm rerun of 50,000 folders on 8 cores, 0.58 s against 0.44). It
// tries for about as long as the lock is held before it sleeps, where each
// thread has a core of its own: with fewer cores the holder may be waiting
// for the very core the trying thread holds.
constexpr int kTriesBeforeSleeping = 256;

int TriesFor(unsigned threads) {
  const unsigned cores = UsableCores();
  return cores >= threads ? kTriesBeforeSleeping : 0;
}

void Take(std::unique_lock<std::mutex>& lock, int tries) {
  for (int i = 0; i < tries; ++i) {
    if (lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  lock.lock();
}

thread_local std::shared_ptr<JobGraveyard> workersGraveyard;

}  // namespace

void JobGraveyard::Bury(AheadJob* job) {
  if (!open_.load()) {
    delete job;
    return;
  }
  AheadJob* head = buried_.load(std::memory_order_relaxed);
  do {
    job->nextBuried = head;
  } while (!buried_.compare_exchange_weak(head, job));
  // Closed since: the worker's last Clear may have come before this job.
  // Either that Clear took it, or this thread sees the close and does.
  if (!open_.load()) Clear();
}

void JobGraveyard::Clear() {
  AheadJob* job = buried_.exchange(nullptr);
  while (job != nullptr) {
    AheadJob* const next = job->nextBuried;
    delete job;
    job = next;
  }
}

void JobGraveyard::Close() {
  open_.store(false);
  Clear();
}

const std::shared_ptr<JobGraveyard>& WorkAhead::ThisWorkersGraveyard() { return workersGraveyard; }

bool WorkAhead::NearestFirst::operator()(const std::shared_ptr<AheadJob>& a, const std::shared_ptr<AheadJob>& b) const {
  // A waiting job stands for its next child, so it sorts where that child
  // stands in the walk: its own position followed by the child's number.
  const std::size_t common = std::min(a->order.size(), b->order.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a->order[i] != b->order[i]) return a->order[i] < b->order[i];
  }
  const std::uint32_t nextA = static_cast<std::uint32_t>(a->children.size());
  const std::uint32_t nextB = static_cast<std::uint32_t>(b->children.size());
  if (a->order.size() == b->order.size()) return nextA < nextB;
  // One is an ancestor of the other: compare the ancestor's next child with
  // the branch the other one lies on.
  if (a->order.size() < b->order.size()) return nextA <= b->order[common];
  return a->order[common] < nextB;
}

WorkAhead::WorkAhead(unsigned workers, std::size_t jobsAhead, Run run, ChildCount childCount, MakeChild makeChild,
                     const StartThread& startThread, unsigned firstWorkers)
    : run_(std::move(run)),
      childCount_(std::move(childCount)),
      makeChild_(std::move(makeChild)),
      jobsAhead_(jobsAhead),
      // The workers that take jobs and the walk.
      tries_(TriesFor(std::min(workers, firstWorkers) + 1)),
      active_(firstWorkers),
      // Every job a worker that could not be started would take is done on
      // the walk's thread when it is asked for.
      workers_(
          workers, [this] { Serve(); },
          [this] {
            {
              const std::lock_guard lock(mutex_);
              stop_ = true;
            }
            work_.notify_all();
            reserve_.notify_all();
          },
          startThread) {}

// Work not yet done is dropped with the jobs.
WorkAhead::~WorkAhead() { workers_.StopAndJoin(); }

std::unique_lock<std::mutex> WorkAhead::Lock() {
  std::unique_lock lock(mutex_, std::defer_lock);
  Relock(lock);
  return lock;
}

void WorkAhead::Relock(std::unique_lock<std::mutex>& lock) { Take(lock, tries_.load(std::memory_order_relaxed)); }

std::shared_ptr<AheadJob> WorkAhead::First(std::shared_ptr<AheadJob> job) {
  RunHere(*job);
  if (job->error) std::rethrow_exception(job->error);
  return job;
}

std::shared_ptr<AheadJob> WorkAhead::Child(AheadJob& parent, std::size_t n) {
  std::unique_lock lock = Lock();
  if (!NextForWalk(parent, n)) {
    assert(false && "WorkAhead::Child: children are asked for in order, of a job not dropped");
    throw std::logic_error("WorkAhead: a child asked for out of order");
  }
  if (n < parent.children.size()) {
    std::shared_ptr<AheadJob> child = std::move(parent.children[n]);
    // A worker has it: rather than sleep until it is done, the walk does
    // the nearest job no one has taken yet, as a worker would.
    while (!child->done && WalkMayHelp()) RunNearest(lock);
    WaitFor(lock, child.get(), [&] { return child->done; });
    Settle(*child);
    if (child->error) std::rethrow_exception(child->error);
    return child;
  }
  // No worker has got to it: do it here, and let the workers look below it.
  std::shared_ptr<AheadJob> child = NextChild(parent);
  parent.children.back().reset();
  lock.unlock();
  RunHere(*child);
  if (child->error) std::rethrow_exception(child->error);
  return child;
}

void WorkAhead::Drop(AheadJob& job) {
  // A job without children has nothing below it to stop; most folders of a
  // music library are such, and the lock is the pool's busiest part.
  if (childCount_(job) == 0) return;
  std::unique_lock lock = Lock();
  DropLocked(job);
}

template <typename Done>
void WorkAhead::WaitFor(std::unique_lock<std::mutex>& lock, const void* what, Done done) {
  walkWaitsFor_ = what;
  done_.wait(lock, done);
  walkWaitsFor_ = nullptr;
}

unsigned WorkAhead::ActiveWorkers() {
  const std::lock_guard lock(mutex_);
  return std::min(active_, workers_.Started());
}

void WorkAhead::Timed(std::chrono::steady_clock::duration took) {
  // Timed in runs of kTimedJobs for as long as workers wait in reserve: the
  // part of a tree the cache holds answers at once, the rest waits on the
  // disk, and a walk's first folders may lie in either.
  if (active_ >= workers_.Started()) return;
  timedTotal_ += took;
  if (++timed_ < kTimedJobs) return;
  const bool slow = timedTotal_ > kSlowJob * kTimedJobs;
  timed_ = 0;
  timedTotal_ = {};
  // The first runs also pay for the run's own start, memory touched for
  // the first time and threads just begun: on a warm disk they took up to
  // 150 µs a listing where those after took 15 to 85. Past them, a warm
  // run of eight threads on eight cores still has a slow run now and then,
  // a cold disk one after another.
  if (++timedRuns_ <= kStartingRuns) return;
  slowRuns_ = slow ? slowRuns_ + 1 : 0;
  if (slowRuns_ < kSlowRuns) return;
  active_ = kAllWorkers;
  // Past the cores, a thread that spins on the lock may keep its holder
  // from the very core it needs.
  tries_.store(TriesFor(workers_.Started() + 1), std::memory_order_relaxed);
  reserve_.notify_all();
}

void WorkAhead::Serve() {
  // Whatever way this worker leaves, its jobs still held elsewhere are
  // destroyed by whoever lets go of them.
  struct Graveyard {
    Graveyard() { workersGraveyard = std::make_shared<JobGraveyard>(); }
    ~Graveyard() {
      workersGraveyard->Close();
      workersGraveyard.reset();
    }
  } graveyard;
  std::unique_lock lock = Lock();
  const unsigned index = nextWorker_++;
  if (index >= active_) {
    reserve_.wait(lock, [&] { return stop_ || index < active_; });
  }
  for (;;) {
    const auto workToDo = [&] { return stop_ || (!waiting_.empty() && ahead_ < jobsAhead_); };
    if (!workToDo()) {
      ++idle_;
      work_.wait(lock, workToDo);
      --idle_;
    }
    if (stop_) return;
    RunNearest(lock);
  }
}

void WorkAhead::RunNearest(std::unique_lock<std::mutex>& lock) {
  // Held through the run, not only while the child is made: a child's job
  // reads its parent as it begins, and the walk may drop the parent and let
  // go of it meanwhile.
  const std::shared_ptr<AheadJob> parent = *waiting_.begin();
  std::shared_ptr<AheadJob> child = NextChild(*parent);
  child->aheadOfWalk = true;
  ++ahead_;
  lock.unlock();
  std::exception_ptr error;
  try {
    run_(*child, true);
  } catch (...) {
    error = std::current_exception();
  }
  // Between two jobs, outside the lock: the jobs the walk is done with.
  if (workersGraveyard) workersGraveyard->Clear();
  // The job is handed over and the next one taken under one lock.
  Relock(lock);
  Timed(child->waited);
  if (error) {
    child->error = error;
    child->done = true;
    Settle(*child);
  } else {
    Complete(*child);
  }
  WakeWalk(child.get());
}

bool WorkAhead::WalkMayHelp() const {
  // Only while workers wait in reserve, which is while the listings are
  // answered at once: there a job is shorter than a sleep and a wake-up,
  // and the workers, not the walk, are what a warm run waits for. A job
  // that waits on the disk would hold up the walk and every folder behind
  // it.
  return active_ < workers_.Started() && !waiting_.empty() && ahead_ < jobsAhead_;
}

bool WorkAhead::NextForWalk(const AheadJob& parent, std::size_t n) const {
  // The children the walk has taken are the emptied ones at the front; the
  // next is made and waiting, or not made yet.
  if (parent.dropped || n >= childCount_(parent) || n > parent.children.size()) return false;
  if (n > 0 && parent.children[n - 1] != nullptr) return false;
  return n == parent.children.size() || parent.children[n] != nullptr;
}

std::shared_ptr<AheadJob> WorkAhead::NextChild(AheadJob& parent) {
  const auto n = static_cast<std::uint32_t>(parent.children.size());
  std::shared_ptr<AheadJob> child = makeChild_(parent, n);
  child->order.reserve(parent.order.size() + 1);
  child->order.assign(parent.order.begin(), parent.order.end());
  child->order.push_back(n);
  // The parent's place in the queue moves on to its next child: its entry
  // is taken out before its order changes and put back as it is, so no
  // folder costs the queue an allocation.
  auto entry = parent.queued ? waiting_.extract(parent.shared_from_this()) : decltype(waiting_)::node_type();
  parent.queued = false;
  parent.children.push_back(child);
  if (!parent.dropped && MayQueue(parent)) {
    if (entry) {
      waiting_.insert(std::move(entry));
    } else {
      waiting_.insert(parent.shared_from_this());
    }
    parent.queued = true;
  }
  return child;
}

void WorkAhead::RunHere(AheadJob& job) {
  try {
    run_(job, false);
  } catch (...) {
    job.error = std::current_exception();
  }
  std::unique_lock lock = Lock();
  Complete(job);
}

void WorkAhead::Complete(AheadJob& job) {
  job.done = true;
  if (job.dropped) {
    Settle(job);
    return;
  }
  Queue(job);
  if (job.queued) WakeWorker();
}

void WorkAhead::WakeWorker() {
  // A worker that is awake takes the work when it next looks; one asleep at
  // the bound would only go back to sleep.
  if (idle_ > 0 && ahead_ < jobsAhead_) work_.notify_one();
}

bool WorkAhead::MayQueue(const AheadJob& job) const {
  return workers_.Started() > 0 && !job.queued && job.done && !job.error && job.children.size() < childCount_(job);
}

void WorkAhead::Queue(AheadJob& job) {
  if (!MayQueue(job)) return;
  waiting_.insert(job.shared_from_this());
  job.queued = true;
}

void WorkAhead::Unqueue(AheadJob& job) {
  if (!job.queued) return;
  waiting_.erase(job.shared_from_this());
  job.queued = false;
}

void WorkAhead::DropLocked(AheadJob& job) {
  if (job.dropped) return;
  job.dropped = true;
  Unqueue(job);
  for (const std::shared_ptr<AheadJob>& child : job.children) {
    if (!child) continue;  // the walk has it
    DropLocked(*child);
    if (child->done) Settle(*child);
  }
  job.children.clear();
  job.children.shrink_to_fit();
}

void WorkAhead::Settle(AheadJob& job) {
  // The walk has it now, or nobody ever will: it no longer counts as ahead.
  if (!job.aheadOfWalk) return;
  job.aheadOfWalk = false;
  // Workers that stopped at the bound are woken only once three quarters of
  // it are free again, so each wakes to a batch of folders rather than to
  // one: on a fast disk waking them costs more than the listing.
  if (--ahead_ == jobsAhead_ / 4) work_.notify_all();
}

void WorkAhead::WakeWalk(const void* finished) {
  // Only the walk waits here, and only for one job at a time.
  if (walkWaitsFor_ == finished) done_.notify_one();
}

}  // namespace rivulist
