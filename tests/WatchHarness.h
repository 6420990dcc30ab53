#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ChangeWatch.h"
#include "platform/FileSystem.h"
#include "playlist/Watch.h"
#include "tests/playlist/TreeChanges.h"

// A watch run on a thread of its own, over the real disk and the system's
// real notifications, and what it is heard to do: for the tests of the
// watch on every system.
namespace rivulist::testing {

// Long enough for a change the test makes in one go to be one change.
constexpr std::chrono::milliseconds kSettle{50};
// How long no update must follow for the watch to be taken as quiet.
constexpr std::chrono::milliseconds kQuiet{6 * kSettle};
// Only a watch that never brings the playlists up to date waits this long.
constexpr std::chrono::seconds kGiveUp{20};

// Hears a watch: each time it is up to date, each folder it visits, and
// everything it says.
class WatchHearing final : public BuildObserver {
 public:
  void UpToDate(std::size_t, std::size_t written) override {
    const std::lock_guard lock(mutex_);
    ++updates_;
    lastWritten_ = written;
    changed_.notify_all();
  }
  void FolderVisited(const std::string& folder) override {
    const std::lock_guard lock(mutex_);
    visited_.push_back(folder);
  }
  void PlaylistDone(const std::string&, const std::string&, WriteOutcome, const std::string&) override {
    if (stopAfter_ > 0 && --stopAfter_ == 0) stop_->store(true);
    std::function<void()> then;
    {
      const std::lock_guard lock(mutex_);
      then = std::exchange(duringNext_, nullptr);
    }
    if (then) then();
  }
  // Sets `stop` once `count` more playlists are put in place.
  // Does `then` as the next playlist is put in place, while its update
  // goes on.
  void DuringNextUpdate(std::function<void()> then) {
    const std::lock_guard lock(mutex_);
    duringNext_ = std::move(then);
  }
  void StopAfter(int count, std::atomic<bool>& stop) {
    stop_ = &stop;
    stopAfter_ = count;
  }
  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    Said("cannot list " + folder + ": " + reason);
  }
  void Said(const std::string& message) override {
    const std::lock_guard lock(mutex_);
    said_.push_back(message);
  }

  std::size_t Updates() {
    const std::lock_guard lock(mutex_);
    return updates_;
  }
  std::size_t LastWritten() {
    const std::lock_guard lock(mutex_);
    return lastWritten_;
  }
  std::vector<std::string> TakeVisited() {
    const std::lock_guard lock(mutex_);
    return std::exchange(visited_, {});
  }
  std::vector<std::string> TakeSaid() {
    const std::lock_guard lock(mutex_);
    return std::exchange(said_, {});
  }

  // Waits for an update past `after`; false when none came.
  bool After(std::size_t after) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGiveUp, [&] { return updates_ > after; });
  }

  // Waits for an update past `after`, then until none comes for kQuiet;
  // false when none came at all.
  bool QuietAfter(std::size_t after) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kGiveUp, [&] { return updates_ > after; })) return false;
    for (std::size_t seen = updates_;; seen = updates_) {
      if (!changed_.wait_for(lock, kQuiet, [&] { return updates_ != seen; })) return true;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t updates_ = 0;
  std::size_t lastWritten_ = 0;
  std::vector<std::string> visited_;
  std::vector<std::string> said_;
  std::atomic<int> stopAfter_{0};
  std::function<void()> duringNext_;
  std::atomic<bool>* stop_ = nullptr;
};

// A watch on its own thread, until the test ends it: over the real disk
// with the system's real notifications, unless the test gives a file
// system or a watch that bends them.
class Watching {
 public:
  Watching(std::vector<std::string> paths, RunOptions options,
           WatchSettings settings = {kSettle, std::chrono::milliseconds(300000), {}},
           std::unique_ptr<FileSystem> fileSystem = MakeNativeFileSystem(),
           std::unique_ptr<ChangeWatch> watch = SystemWatch())
      : fileSystem_(std::move(fileSystem)), settings_(std::move(settings)), watch_(std::move(watch)) {
    options.settings.stop = &stop_;
    thread_ = std::thread([this, paths = std::move(paths), options = std::move(options)] {
      try {
        WatchAction(*fileSystem_, watch_.get(), paths, options, settings_, &hearing);
      } catch (const RunStopped&) {
        stopped_ = true;
      }
    });
  }
  Watching(const Watching&) = delete;
  Watching& operator=(const Watching&) = delete;
  ~Watching() { Stop(); }

  // Ends the watch; whether an update was under way.
  bool Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return stopped_;
  }
  // Stops the watch once `count` more playlists are put in place.
  void StopAfter(int count) { hearing.StopAfter(count, stop_); }

  WatchHearing hearing;

  static std::unique_ptr<ChangeWatch> SystemWatch() {
    std::string reason;
    std::unique_ptr<ChangeWatch> watch = MakeChangeWatch(reason);
    EXPECT_NE(watch, nullptr) << reason;
    return watch;
  }

 private:
  const std::unique_ptr<FileSystem> fileSystem_;
  const WatchSettings settings_;
  const std::unique_ptr<ChangeWatch> watch_;
  std::atomic<bool> stop_{false};
  bool stopped_ = false;
  std::thread thread_;
};

// The playlists a watch left against those a fresh run leaves: the same
// names, each with the same bytes.
inline void ExpectSame(const std::map<std::string, Lying>& watched, const std::map<std::string, Lying>& fresh) {
  for (const auto& [name, lying] : fresh) {
    if (!watched.contains(name)) {
      ADD_FAILURE() << name << " is missing";
    } else {
      EXPECT_EQ(watched.at(name).bytes, lying.bytes) << name;
    }
  }
  for (const auto& [name, lying] : watched) {
    if (!fresh.contains(name)) ADD_FAILURE() << name << " is one a fresh run does not leave";
  }
}

}  // namespace rivulist::testing
