#include "playlist/PoolThreads.h"

#include <new>
#include <system_error>
#include <utility>

namespace rivulist {

PoolThreads::PoolThreads(unsigned wanted, const std::function<void()>& body, std::function<void()> stop,
                         const StartThread& startThread)
    : wanted_(wanted), stop_(std::move(stop)) {
  try {
    threads_.reserve(wanted);
    for (unsigned i = 0; i < wanted; ++i) {
      threads_.push_back(startThread ? startThread(body) : std::thread(body));
    }
  } catch (const std::system_error& error) {
    failure_ = error.what();
  } catch (const std::bad_alloc& error) {
    failure_ = error.what();
  } catch (...) {
    // No destructor runs for an object not made: the threads started wait
    // for the stop.
    StopAndJoin();
    throw;
  }
}

void PoolThreads::StopAndJoin() {
  if (!stop_) return;
  std::exchange(stop_, nullptr)();
  for (std::thread& thread : threads_) thread.join();
}

}  // namespace rivulist
