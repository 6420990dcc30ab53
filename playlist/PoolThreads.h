#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace rivulist {

// Starts a thread running the given body: a pool is handed one so that a
// test can refuse some of its threads, as a system out of threads would.
using StartThread = std::function<std::thread(std::function<void()>)>;

// The threads of a pool: as many of those wanted as could be started, each
// running the pool's loop, and why the others could not. A pool goes on
// with the threads there are, down to none (then the caller's thread does
// what a thread would have done); Wanted, Started and Failure are what the
// caller says of the shortfall.
class PoolThreads {
 public:
  // Starts up to `wanted` threads running `body`, through `startThread`
  // (empty: std::thread). The first that cannot be started (the system is
  // out of threads or memory, std::system_error or std::bad_alloc) ends the
  // starts, as more tries would fail alike; its message is the Failure.
  // `stop` makes every body return; it is called before the threads are
  // joined. Anything else `startThread` throws stops and joins the threads
  // started and is passed on.
  PoolThreads(unsigned wanted, const std::function<void()>& body, std::function<void()> stop,
              const StartThread& startThread);
  PoolThreads(const PoolThreads&) = delete;
  PoolThreads& operator=(const PoolThreads&) = delete;
  ~PoolThreads() { StopAndJoin(); }

  // Calls `stop` and waits for every thread; once only, later calls do
  // nothing.
  void StopAndJoin();

  unsigned Wanted() const { return wanted_; }
  unsigned Started() const { return static_cast<unsigned>(threads_.size()); }
  // Why fewer than wanted were started; empty when all were.
  const std::string& Failure() const { return failure_; }

 private:
  const unsigned wanted_;
  std::function<void()> stop_;
  std::vector<std::thread> threads_;
  std::string failure_;
};

}  // namespace rivulist
