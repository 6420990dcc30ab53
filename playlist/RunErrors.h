#pragma once

#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>

namespace rivulist {

// The two ways a run ends early, raised wherever the run stands (the walk,
// the publisher) and caught by whoever started it.

// Raised when a playlist cannot be created or written. The message is the
// one shown to the user; the reason is the system's words for the cause,
// for those who can be shown more ("File name too long"), or empty.
class PlaylistError : public std::runtime_error {
 public:
  PlaylistError(const std::string& message, std::string reason)
      : std::runtime_error(message), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }
  // The message with its reason, as the user is told it.
  std::string Line() const { return reason_.empty() ? std::string(what()) : std::string(what()) + ": " + reason_; }

 private:
  std::string reason_;
};

// Raised when the stop flag ends a run: no playlist after it is put in
// place, and nothing the run staged is left behind.
class RunStopped : public std::runtime_error {
 public:
  RunStopped() : std::runtime_error("interrupted") {}
};

// Throws RunStopped once `stop` is given and set.
inline void StopIfAsked(const std::atomic<bool>* stop) {
  if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw RunStopped();
}

}  // namespace rivulist
