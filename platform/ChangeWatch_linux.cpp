/*
 * Turns the records inotify reports for watched folders into FolderChange values. A reader thread
 * blocks until the kernel has records, translates them in batches and puts them in a queue under a
 * mutex, from which Wait hands them out. Add and Remove talk to the kernel directly, and its watch
 * descriptors serve as the ids. An eventfd ends the reader: the destructor writes to it and joins
 * the thread before the descriptors close.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ChangeWatch.h"

namespace rivulist {

namespace {

// What a folder's playlists can depend on: its entries coming, going and
// changing, and the folder itself going or changing its rights.
constexpr std::uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

constexpr const char* kLimitSetting = "fs.inotify.max_user_watches";

// A descriptor closed when it goes.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// IN_ATTRIB comes both for an entry and for the watched folder, and only the name tells them
// apart: with "01.mp3" it is Modified, without a name Itself.
FolderChange::Kind KindOf(std::uint32_t mask, bool named) {
  if (!named) return FolderChange::Kind::Itself;
  if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) return FolderChange::Kind::Arrived;
  if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) return FolderChange::Kind::Left;
  return FolderChange::Kind::Modified;
}

class InotifyWatch final : public ChangeWatch {
 public:
  InotifyWatch(int inotify, int wake) : inotify_(inotify), wake_(wake) {}

  // Starts the reader; false, with the reason, when no thread can be had.
  bool Start(std::string& reason) {
    try {
      reader_ = std::thread([this] { Read(); });
    } catch (const std::system_error& error) {
      reason = error.what();
      return false;
    }
    return true;
  }

  ~InotifyWatch() override {
    if (reader_.joinable()) {
      // An eventfd takes an eight-byte count. The reader never reads it back, so it stays readable
      // once written.
      const std::uint64_t one = 1;
      // The reader wakes on it whatever it waits for.
      while (::write(wake_.fd, &one, sizeof one) < 0 && errno == EINTR) {
      }
      reader_.join();
    }
  }

  bool CoversSubfolders() const override { return false; }

  WatchAdded Add(const std::string& folder, std::uint64_t& id, std::string& reason) override {
    // The kernel gives one descriptor per inode, so a folder added again, even by another path,
    // returns its earlier id. IN_ONLYDIR makes a path that is no folder fail.
    const int wd = ::inotify_add_watch(inotify_.fd, folder.c_str(), kWatched);
    if (wd >= 0) {
      id = static_cast<std::uint64_t>(wd);
      return WatchAdded::Added;
    }
    // Saved first, since strerror may change errno before the ENOSPC test.
    const int error = errno;
    reason = std::strerror(error);
    if (error != ENOSPC) return WatchAdded::Failed;
    // The limit as it stood when it was met: it is said once the first run
    // is over, and may have been raised by then.
    const std::lock_guard lock(limitMutex_);
    if (limitMet_.empty()) limitMet_ = ReadLimit();
    return WatchAdded::LimitReached;
  }

  // An id whose watch has already ended makes the call fail, and that result is ignored.
  void Remove(std::uint64_t id) override { ::inotify_rm_watch(inotify_.fd, static_cast<int>(id)); }

  void Wait(std::chrono::milliseconds timeout, std::vector<FolderChange>& changes) override {
    std::unique_lock lock(mutex_);
    // The condition is checked again on each wake, so a spurious one does not end the wait early.
    // After a timeout nothing is appended.
    if (queued_.empty()) arrived_.wait_for(lock, timeout, [this] { return !queued_.empty(); });
    if (changes.empty()) {
      // An empty `changes` takes the whole queue without moving single elements, so the reader is
      // held up only briefly.
      changes.swap(queued_);
    } else {
      changes.insert(changes.end(), std::make_move_iterator(queued_.begin()), std::make_move_iterator(queued_.end()));
      queued_.clear();
    }
  }

  std::string Limit() const override {
    const std::lock_guard lock(limitMutex_);
    return limitMet_.empty() ? ReadLimit() : limitMet_;
  }

 private:
  static std::string ReadLimit() {
    std::ifstream file("/proc/sys/fs/inotify/max_user_watches");
    std::string value;
    file >> value;
    // When the value cannot be read, the setting's name alone is given.
    return value.empty() ? std::string(kLimitSetting) : std::string(kLimitSetting) + ", " + value;
  }

  void Read() {
    // Aligned as the kernel's records are.
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd both[2] = {{inotify_.fd, POLLIN, 0}, {wake_.fd, POLLIN, 0}};
    std::vector<FolderChange> read;
    for (;;) {
      if (::poll(both, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Checked before the inotify descriptor, so records still pending at the end are left unread
      // and cannot delay the join.
      if ((both[1].revents & POLLIN) != 0) return;
      const ssize_t size = ::read(inotify_.fd, buffer, sizeof buffer);
      if (size <= 0) {
        if (size < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return;
      }
      for (ssize_t at = 0; at < size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // `len` counts the name with its zero padding: "01.mp3" padded to 16 bytes after a 16-byte
        // header moves `at` by 32.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        FolderChange change;
        // An overflow record carries descriptor -1, which becomes 0, the id that stands for every
        // watch.
        change.watch = event->wd < 0 ? 0 : static_cast<std::uint64_t>(event->wd);
        if ((event->mask & IN_Q_OVERFLOW) != 0) {
          change.kind = FolderChange::Kind::Lost;
        } else if ((event->mask & IN_IGNORED) != 0) {
          change.kind = FolderChange::Kind::Ended;
        } else {
          const bool named = event->len > 0 && event->name[0] != '\0';
          change.kind = KindOf(event->mask, named);
          if (named) change.path = event->name;
        }
        read.push_back(std::move(change));
      }
      {
        // The batch is translated without the lock, which is then taken once per read.
        const std::lock_guard lock(mutex_);
        queued_.insert(queued_.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
      }
      read.clear();
      arrived_.notify_all();
    }
  }

  const Descriptor inotify_;
  const Descriptor wake_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<FolderChange> queued_;
  mutable std::mutex limitMutex_;
  std::string limitMet_;  // as read when the limit was first met
  // Last: it uses everything above until it is joined.
  std::thread reader_;
};

}  // namespace

std::unique_ptr<ChangeWatch> MakeChangeWatch(std::string& reason) {
  const int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC);
  if (wake < 0) {
    reason = std::strerror(errno);
    ::close(inotify);
    return nullptr;
  }
  auto watch = std::make_unique<InotifyWatch>(inotify, wake);
  // On failure the reader is not joinable, so destroying `watch` just closes both descriptors.
  if (!watch->Start(reason)) return nullptr;
  return watch;
}

}  // namespace rivulist
