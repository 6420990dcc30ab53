/*
 * Start puts one shared Entry in two queues: started_ keeps the order for TakeOldest, and
 * notBegun_ feeds the threads in Serve. An Entry leaves notBegun_ when a thread takes it, but
 * stays in started_ until TakeOldest has seen it ended. Whatever its step threw waits in the Entry
 * and is rethrown there.
 */
#include "playlist/StepsInFlight.h"

#include <cassert>
#include <utility>

namespace rivulist {

StepsInFlight::StepsInFlight(unsigned threads, const StartThread& startThread)
    : threads_(
          threads, [this] { Serve(); }, [this] { Stop(); }, startThread) {}

StepsInFlight::~StepsInFlight() { threads_.StopAndJoin(); }

void StepsInFlight::Stop() {
  // Swapped out under the lock and released after it, so no dropped step's destructor runs while
  // mutex_ is held.
  std::deque<std::shared_ptr<Entry>> dropped;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    dropped.swap(notBegun_);
  }
  work_.notify_all();
  // What the dropped steps hold goes at once, on the caller's thread, not
  // after the steps begun.
  for (const std::shared_ptr<Entry>& entry : dropped) entry->step = nullptr;
}

void StepsInFlight::Start(Step step) {
  auto entry = std::make_shared<Entry>();
  entry->step = std::move(step);
  // With no thread started, nothing else touches the queues, so no lock is needed.
  if (threads_.Started() == 0) {
    started_.push_back(entry);
    try {
      entry->step();
    } catch (...) {
      entry->error = std::current_exception();
    }
    entry->step = nullptr;
    entry->ended = true;
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    started_.push_back(entry);
    notBegun_.push_back(std::move(entry));
  }
  work_.notify_one();
}

bool StepsInFlight::TakeOldest(bool wait) {
  std::unique_lock lock(mutex_);
  if (started_.empty()) {
    assert(false && "StepsInFlight::TakeOldest: some step is to be taken back");
    return true;
  }
  const std::shared_ptr<Entry> oldest = started_.front();
  if (!oldest->ended && !wait) return false;
  ended_.wait(lock, [&] { return oldest->ended; });
  started_.pop_front();
  lock.unlock();
  if (oldest->error) std::rethrow_exception(oldest->error);
  return true;
}

void StepsInFlight::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !notBegun_.empty(); });
    if (stop_) return;
    const std::shared_ptr<Entry> entry = std::move(notBegun_.front());
    notBegun_.pop_front();
    lock.unlock();
    std::exception_ptr error;
    try {
      entry->step();
    } catch (...) {
      error = std::current_exception();
    }
    // What the step holds goes before the caller may take it back.
    entry->step = nullptr;
    lock.lock();
    entry->error = error;
    entry->ended = true;
    // Only the oldest step's end can let TakeOldest go on; a later one is found already ended at
    // its turn. This entry is still in started_, so front() is valid.
    if (entry == started_.front()) ended_.notify_one();
  }
}

}  // namespace rivulist
