// The pool on its own, over a small tree of numbered jobs: however many
// workers do jobs ahead, the walk sees what a walk on one thread sees.
#include "playlist/WorkAhead.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace rivulist {
namespace {

// kTree[i] lists the children of job i, in order; job 0 is the first.
const std::vector<std::vector<int>> kTree = {
    {1, 2, 3, 4},      // 0
    {5, 6},            // 1
    {},                // 2
    {7, 8, 9},         // 3
    {10},              // 4
    {11, 12, 13, 14},  // 5
    {},                // 6
    {15},              // 7
    {},                // 8
    {16, 17},          // 9
    {18},              // 10
    {},                // 11
    {},                // 12
    {},                // 13
    {},                // 14
    {19},              // 15
    {},                // 16
    {},                // 17
    {20},              // 18
    {},                // 19
    {},                // 20
};
constexpr int kJobs = 21;

bool IsBelow(int id, int ancestor) {
  for (const int child : kTree[ancestor]) {
    if (child == id || IsBelow(id, child)) return true;
  }
  return false;
}

// Where each job held with WorkAhead::Hold was made and destroyed.
struct Lifetimes {
  std::mutex mutex;
  std::vector<std::pair<std::thread::id, std::thread::id>> madeAndDestroyed;
};

struct TreeJob final : AheadJob {
  ~TreeJob() override {
    if (lifetimes == nullptr) return;
    const std::lock_guard lock(lifetimes->mutex);
    lifetimes->madeAndDestroyed.emplace_back(madeOn, std::this_thread::get_id());
  }
  int id = 0;
  std::uint64_t above = 0;  // the parent's result
  // Set by the run.
  std::uint64_t result = 0;
  std::size_t children = 0;
  Lifetimes* lifetimes = nullptr;
  std::thread::id madeOn;
};

// A count other threads raise and the test waits for; a gate is one opened
// once.
class Count {
 public:
  void Raise() {
    {
      const std::lock_guard lock(mutex_);
      ++count_;
    }
    raised_.notify_all();
  }
  void WaitFor(int count) {
    std::unique_lock lock(mutex_);
    raised_.wait(lock, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable raised_;
  int count_ = 0;
};

// What the pool is given to do, and what it did.
struct Jobs {
  int failing = -1;  // this job throws
  // Called as a job's run begins, and as a job is made (under the pool's
  // lock), where a test holds or watches the workers.
  std::function<void(const TreeJob&, bool ahead)> beforeRun;
  std::function<void(const TreeJob&)> made;
  std::array<std::atomic<int>, kJobs> runs{};
  // Children made as the builder makes them, held to be destroyed where
  // they were made.
  Lifetimes* held = nullptr;

  std::unique_ptr<OrderedWorkAhead<TreeJob>> Pool(unsigned workers, std::size_t jobsAhead,
                                                  const StartThread& startThread = {},
                                                  unsigned firstWorkers = WorkAhead::kAllWorkers) {
    return std::make_unique<OrderedWorkAhead<TreeJob>>(
        workers, jobsAhead,
        [this](TreeJob& job, bool ahead) {
          if (beforeRun) beforeRun(job, ahead);
          ++runs[job.id];
          // Its children are known before it throws: the pool must not make
          // them all the same.
          job.children = kTree[job.id].size();
          if (job.id == failing) throw std::runtime_error("job " + std::to_string(job.id) + " failed");
          job.result = job.above * 31 + static_cast<std::uint64_t>(job.id) + 1;
        },
        [](const TreeJob& job) { return job.children; },
        [this](TreeJob& parent, std::size_t n) {
          std::shared_ptr<TreeJob> child;
          if (held != nullptr) {
            child = WorkAhead::Hold(std::make_unique<TreeJob>());
            child->lifetimes = held;
            child->madeOn = std::this_thread::get_id();
          } else {
            child = std::make_shared<TreeJob>();
          }
          child->id = kTree[parent.id][n];
          child->above = parent.result;
          if (made) made(*child);
          return child;
        },
        startThread, firstWorkers);
  }
};

std::string Visit(int id, std::uint64_t result) { return "job " + std::to_string(id) + " = " + std::to_string(result); }

// What a walk sees, worked out without a pool: each job's result and the
// failing job's error in the walk's order, nothing below that job.
void Expected(int id, std::uint64_t above, int failing, std::vector<std::string>& seen, int dropped = -1) {
  if (id == failing) {
    seen.push_back("error job " + std::to_string(id) + " failed");
    return;
  }
  const std::uint64_t result = above * 31 + static_cast<std::uint64_t>(id) + 1;
  seen.push_back(Visit(id, result));
  if (id == dropped) return;
  for (const int child : kTree[id]) Expected(child, result, failing, seen, dropped);
}

std::vector<std::string> Expected(int failing = -1, int dropped = -1) {
  std::vector<std::string> seen;
  Expected(0, 0, failing, seen, dropped);
  return seen;
}

// The walk as the builder walks: children one after another, each entered
// as it comes, a job dropped once the walk leaves it; `enter` says whether
// the walk goes below a job. A job's error is seen in its place, and the
// walk goes on.
class Walk {
 public:
  explicit Walk(OrderedWorkAhead<TreeJob>& pool) : pool_(pool) {}

  std::vector<std::string> All() {
    Start();
    Finish();
    return seen_;
  }

  void Start() {
    try {
      Enter(pool_.First(std::make_shared<TreeJob>()));
    } catch (const std::runtime_error& error) {
      seen_.push_back(std::string("error ") + error.what());
    }
  }

  // The next child of the job the walk is in.
  std::shared_ptr<TreeJob> Next() {
    Frame& top = stack_.back();
    return pool_.Child(*top.job, top.next++);
  }

  void Enter(std::shared_ptr<TreeJob> job) {
    seen_.push_back(Visit(job->id, job->result));
    stack_.push_back({std::move(job)});
  }

  std::vector<std::string> Finish() {
    while (!stack_.empty()) {
      if (stack_.back().next < stack_.back().job->children) {
        try {
          Enter(Next());
        } catch (const std::runtime_error& error) {
          seen_.push_back(std::string("error ") + error.what());
        }
        continue;
      }
      pool_.Drop(*stack_.back().job);
      stack_.pop_back();
    }
    return seen_;
  }

 private:
  struct Frame {
    std::shared_ptr<TreeJob> job;
    std::size_t next = 0;
  };
  OrderedWorkAhead<TreeJob>& pool_;
  std::vector<Frame> stack_;
  std::vector<std::string> seen_;
};

struct PoolCase {
  unsigned workers;
  std::size_t jobsAhead;
  // Fewer than all: the others wait in reserve, and the walk does jobs
  // ahead itself while it waits for a worker's.
  unsigned firstWorkers = WorkAhead::kAllWorkers;
};
// No workers is the walk on one thread; one job ahead is the tightest bound.
const PoolCase kPools[] = {{0, 4}, {1, 1}, {1, 8}, {3, 2}, {3, 64}, {3, 64, 1}, {2, 1, 1}, {4, 8, 2}};

std::string Describe(const PoolCase& c) {
  return std::to_string(c.workers) + " workers (" +
         (c.firstWorkers == WorkAhead::kAllWorkers ? std::string("all") : std::to_string(c.firstWorkers)) +
         " at first), " + std::to_string(c.jobsAhead) + " ahead";
}
// Timing differs from one walk to the next; what the walk sees may not.
constexpr int kRounds = 20;

TEST(WorkAhead, TheWalkGetsEveryJobOnceInOrderWithTheResultsOfOneThread) {
  for (const PoolCase& c : kPools) {
    for (int round = 0; round < (c.workers == 0 ? 1 : kRounds); ++round) {
      Jobs jobs;
      {
        auto pool = jobs.Pool(c.workers, c.jobsAhead, {}, c.firstWorkers);
        ASSERT_EQ(pool->Workers(), c.workers);
        EXPECT_EQ(pool->StartFailure(), "");
        EXPECT_EQ(Walk(*pool).All(), Expected()) << Describe(c);
      }
      for (int id = 0; id < kJobs; ++id) EXPECT_EQ(jobs.runs[id], 1) << "job " << id << ", " << Describe(c);
    }
  }
}

// What a worker's job allocated is freed on that worker, whichever thread
// let go of the job last (most often the walk's), so that no thread frees
// into another's allocator while it allocates; and no job is lost or
// destroyed twice on the way, however the pool ends.
TEST(WorkAhead, AHeldJobIsDestroyedOnTheThreadThatMadeIt) {
  for (const PoolCase& c : kPools) {
    for (int round = 0; round < (c.workers == 0 ? 1 : kRounds); ++round) {
      Lifetimes lifetimes;
      Jobs jobs;
      jobs.held = &lifetimes;
      {
        auto pool = jobs.Pool(c.workers, c.jobsAhead, {}, c.firstWorkers);
        EXPECT_EQ(Walk(*pool).All(), Expected()) << Describe(c);
      }
      // Every job but the first was made by the pool.
      ASSERT_EQ(lifetimes.madeAndDestroyed.size(), static_cast<std::size_t>(kJobs - 1));
      std::size_t onWorkers = 0;
      for (const auto& [made, destroyed] : lifetimes.madeAndDestroyed) {
        EXPECT_EQ(destroyed, made) << Describe(c);
        onWorkers += made != std::this_thread::get_id() ? 1 : 0;
      }
      if (c.workers == 0) {
        EXPECT_EQ(onWorkers, 0u);
      }
    }
  }
}

TEST(WorkAhead, AJobsErrorComesBackInItsPlaceAndNothingBelowItIsDone) {
  // The first job, one with a subtree, a leaf deep down.
  for (const int failing : {0, 3, 20}) {
    for (const PoolCase& c : kPools) {
      for (int round = 0; round < (c.workers == 0 ? 1 : kRounds); ++round) {
        Jobs jobs;
        jobs.failing = failing;
        {
          auto pool = jobs.Pool(c.workers, c.jobsAhead, {}, c.firstWorkers);
          EXPECT_EQ(Walk(*pool).All(), Expected(failing)) << "job " << failing << ", " << Describe(c);
        }
        for (int id = 0; id < kJobs; ++id) {
          EXPECT_EQ(jobs.runs[id], IsBelow(id, failing) ? 0 : 1)
              << "job " << id << ", job " << failing << " failing, " << Describe(c);
        }
      }
    }
  }
}

// The walk drops job 1 as soon as it has it. With one worker, which job the
// worker holds at the drop is known: job 1's first child, the nearest. It
// ends, and the worker goes on to job 2 (the walk waits for it to, so the
// worker has the time to go wrong); nothing else below job 1 is run, by the
// worker or the walk.
TEST(WorkAhead, NothingBelowADroppedJobIsRunAfterTheDrop) {
  for (const unsigned workers : {0u, 1u}) {
    Jobs jobs;
    Count madeJob1, held, gate, job2Ahead;
    jobs.made = [&](const TreeJob& job) {
      if (job.id == 1) madeJob1.Raise();
    };
    jobs.beforeRun = [&](const TreeJob& job, bool ahead) {
      if (ahead && job.id == 2) job2Ahead.Raise();
      if (!ahead || !IsBelow(job.id, 1)) return;
      held.Raise();
      gate.WaitFor(1);
    };
    std::vector<std::string> seen;
    {
      auto pool = jobs.Pool(workers, 8);
      Walk walk(*pool);
      walk.Start();
      // Job 1 is done ahead, so the worker goes on below it.
      if (workers > 0) madeJob1.WaitFor(1);
      std::shared_ptr<TreeJob> job1 = walk.Next();
      ASSERT_EQ(job1->id, 1);
      if (workers > 0) held.WaitFor(1);
      pool->Drop(*job1);
      gate.Raise();
      if (workers > 0) job2Ahead.WaitFor(1);
      seen = walk.Finish();
      // The rest of the walk is as if job 1 had no children.
      seen.insert(seen.begin() + 1, Visit(job1->id, job1->result));
    }
    EXPECT_EQ(seen, Expected(-1, 1)) << workers << " workers";
    for (int id = 0; id < kJobs; ++id) {
      EXPECT_EQ(jobs.runs[id], IsBelow(id, 1) ? (workers > 0 && id == 5 ? 1 : 0) : 1)
          << "job " << id << ", " << workers << " workers";
    }
  }
}

TEST(WorkAhead, WorkersThatCannotStartLeaveTheRestToTheWalkAndSayWhy) {
  const std::system_error outOfThreads(std::make_error_code(std::errc::resource_unavailable_try_again));
  struct Case {
    unsigned wanted;
    unsigned startable;
  };
  for (const Case c : {Case{3, 0}, Case{3, 2}, Case{2, 2}}) {
    unsigned started = 0;
    Jobs jobs;
    {
      auto pool = jobs.Pool(c.wanted, 4, [&](std::function<void()> serve) {
        if (started == c.startable) throw outOfThreads;
        ++started;
        return std::thread(std::move(serve));
      });
      EXPECT_EQ(pool->Workers(), c.startable);
      EXPECT_EQ(pool->WantedWorkers(), c.wanted);
      EXPECT_EQ(pool->StartFailure(), c.startable < c.wanted ? outOfThreads.what() : "");
      EXPECT_EQ(Walk(*pool).All(), Expected()) << c.startable << " of " << c.wanted << " workers";
    }
    for (int id = 0; id < kJobs; ++id) EXPECT_EQ(jobs.runs[id], 1) << "job " << id;
  }
}

// Anything but a want of threads or memory is not a shortfall: it comes
// out of the constructor, with the workers started stopped and joined.
TEST(WorkAhead, AnyOtherErrorStartingAWorkerComesOutAfterTheOthersAreJoined) {
  unsigned started = 0;
  Jobs jobs;
  EXPECT_THROW(jobs.Pool(3, 4,
                         [&](std::function<void()> serve) {
                           if (started == 1) throw std::logic_error("no");
                           ++started;
                           return std::thread(std::move(serve));
                         }),
               std::logic_error);
  EXPECT_EQ(started, 1u);
}

// Asked out of order, a pool would hand out the wrong job or none: a fault
// of the walk, which a build with asserts stops at.
// Jobs that wait on the storage rather than on a core call the workers in
// reserve: each job here past the first `fast` sleeps as a cold disk's
// listing waits, far past the pool's mark, so the reserve is called on
// whatever the timing; the first ones may answer at once, as the part of a
// tree the cache holds does.
TEST(WorkAhead, JobsThatWaitCallTheWorkersInReserve) {
  struct Listing final : AheadJob {
    bool root = false;
    std::size_t children = 0;
  };
  constexpr std::size_t kListings = 400;
  for (const int fast : {0, 100}) {
    std::atomic<int> running{0}, most{0}, listed{0};
    OrderedWorkAhead<Listing> pool(
        6, 64,
        [&](Listing& job, bool) {
          const int now = ++running;
          for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
          }
          if (job.root) {
            job.children = kListings;
          } else if (listed++ >= fast) {
            const auto start = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            job.waited = std::chrono::steady_clock::now() - start;
          }
          --running;
        },
        [](const Listing& job) { return job.children; },
        [](Listing&, std::size_t) { return std::make_shared<Listing>(); }, {}, 2);
    EXPECT_EQ(pool.ActiveWorkers(), 2u);
    auto root = std::make_shared<Listing>();
    root->root = true;
    root = pool.First(std::move(root));
    for (std::size_t n = 0; n < kListings; ++n) pool.Child(*root, n);
    EXPECT_EQ(pool.ActiveWorkers(), 6u) << fast << " answered at once first";
    EXPECT_GT(most.load(), 3) << "no more than the first workers and the walk were ever at work";
  }
}

TEST(WorkAheadDeathTest, ChildrenAreAskedForInOrderOfAJobNotDropped) {
  enum class Misuse { SkipOne, SameTwice, AfterDrop, PastTheLast };
  for (const Misuse misuse : {Misuse::SkipOne, Misuse::SameTwice, Misuse::AfterDrop, Misuse::PastTheLast}) {
    Jobs jobs;
    auto pool = jobs.Pool(0, 4);
    std::shared_ptr<TreeJob> first = pool->First(std::make_shared<TreeJob>());
    std::size_t n = 0;
    switch (misuse) {
      case Misuse::SkipOne: n = 1; break;
      case Misuse::SameTwice: pool->Child(*first, 0); break;
      case Misuse::AfterDrop: pool->Drop(*first); break;
      case Misuse::PastTheLast:
        for (; n < kTree[0].size(); ++n) pool->Child(*first, n);
        break;
    }
    EXPECT_DEBUG_DEATH(EXPECT_THROW(pool->Child(*first, n), std::logic_error), "in order") << static_cast<int>(misuse);
  }
}

}  // namespace
}  // namespace rivulist
