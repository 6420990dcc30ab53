#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "playlist/PoolThreads.h"

namespace rivulist {

// Runs steps on a few threads of its own and gives them back in the order
// they were started, for work a share does faster with several requests in
// flight than one after another (renames into one folder, which the client
// sends one at a time from each thread), while the caller still reports
// each step's end in its own order.
class StepsInFlight {
 public:
  using Step = std::function<void()>;
  using StartThread = rivulist::StartThread;

  // `startThread` starts each of the `threads` (empty: std::thread); when
  // one cannot be started, the steps go on those that could, down to none,
  // when each runs on the caller's thread as it is started (see
  // PoolThreads).
  StepsInFlight(unsigned threads, const StartThread& startThread = {});
  StepsInFlight(const StepsInFlight&) = delete;
  StepsInFlight& operator=(const StepsInFlight&) = delete;
  // Steps not begun are dropped, and what they hold is released; those
  // begun are waited for.
  ~StepsInFlight();

  // The threads that could be started, of those wanted.
  unsigned Threads() const { return threads_.Started(); }
  unsigned WantedThreads() const { return threads_.Wanted(); }
  // Why the others could not, or empty.
  const std::string& StartFailure() const { return threads_.Failure(); }

  void Start(Step step);
  // Whether every step started has been taken back.
  bool Empty() const { return started_.empty(); }
  // Takes back the oldest step started and not yet taken back, waiting for
  // its end when `wait`; false when it has not ended and `wait` is false.
  // Rethrows what the step threw. Some step is to be taken back (!Empty()):
  // asserted; a build without asserts returns true at once, there being
  // nothing to wait for.
  bool TakeOldest(bool wait);

 private:
  struct Entry {
    Step step;
    bool ended = false;
    std::exception_ptr error;
  };

  void Serve();
  void Stop();

  std::mutex mutex_;
  std::condition_variable work_;   // a step to begin, or stop
  std::condition_variable ended_;  // the oldest step ended
  // Every step started and not yet taken back, oldest first: the caller's
  // thread alone adds and removes (under the lock), the threads mark them
  // ended.
  std::deque<std::shared_ptr<Entry>> started_;
  std::deque<std::shared_ptr<Entry>> notBegun_;
  bool stop_ = false;
  // Last: started once all the threads use is made, and stopped and joined
  // before any of it goes.
  PoolThreads threads_;
};

}  // namespace rivulist
