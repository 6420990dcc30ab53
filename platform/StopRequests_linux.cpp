#include "platform/StopRequests.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace rivulist {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only lock-free atomics may be touched from a signal handler.
std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};
std::atomic<int> runsGoingOn{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

[[noreturn]] void EndBy(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  // Only where the signal cannot end the process (it is ignored by whoever
  // started it): the status a shell would have seen.
  ::_exit(128 + signal);
}

void OnStopSignal(int signal) {
  stopSignal.store(signal);
  stopRequested.store(true);
  // Nothing staged to remove: end as if no handler were there.
  if (runsGoingOn.load() == 0) EndBy(signal);
}

}  // namespace

void CatchStopRequests() {
  for (const int signal : kStopSignals) {
    struct sigaction old {};
    // A signal its starter ignores (nohup, a background job) stays ignored.
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    // Interrupted system calls resume; the run looks at the flag between
    // folders and before each playlist is put in place.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
  }
}

const std::atomic<bool>& StopRequested() { return stopRequested; }

RunGoingOn::RunGoingOn() { runsGoingOn.fetch_add(1); }

RunGoingOn::~RunGoingOn() { runsGoingOn.fetch_sub(1); }

void EndAsStopRequested(std::string_view line) {
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const int signal = stopSignal.load();
  EndBy(signal != 0 ? signal : SIGTERM);
}

}  // namespace rivulist
