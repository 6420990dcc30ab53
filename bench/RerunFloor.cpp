// The floor of a rerun: what the system must do for it and nothing else.
// THREADS threads share one pool of tasks of two kinds: a folder to list
// (opened relative to its parent's open descriptor, getdents64 until the
// end, closed once its last subfolder is opened) and a playlist of the root
// to read (opened relative to the root, read whole, closed). The root's
// listing hands out its folders and its playlists as it reads them, batch
// by batch, so the reads go on while the tree is still being listed.
// Nothing is built, sorted or compared.
//
//   rerun_floor ROOT THREADS [--stat-files]
//
// --stat-files also asks the time of every file below the root, relative to
// its listed folder as it is listed: what a rerun that keeps tag lines must
// add, one fstatat per track.
//
// THREADS 0 runs the floor in turn at 8 and 16 threads, 5 times each, and
// prints each one's best time and the better count; timed runs of a whole
// process (bench/run.sh) name the count.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr std::string_view kPlaylist = ".m3u8";

// An open folder, closed once the last subfolder listed relative to it has
// been opened.
struct OpenFolder {
  OpenFolder(int fd, int holds) : fd(fd), holds(holds) {}
  ~OpenFolder() { ::close(fd); }
  const int fd;
  std::atomic<int> holds;
};

void Release(OpenFolder* folder) {
  if (folder != nullptr && folder->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) delete folder;
}

struct Task {
  OpenFolder* parent;  // null for a playlist of the root
  std::string name;
  bool folder;
};

struct Counts {
  std::size_t folders = 0;
  std::size_t playlists = 0;
  std::size_t bytes = 0;
  std::size_t stats = 0;
  bool failed = false;
};

class Floor {
 public:
  Floor(int root, unsigned threads, bool statFiles) : root_(root), threads_(threads), statFiles_(statFiles) {}

  Counts Run() {
    todo_.push_back({nullptr, ".", true});
    std::vector<Counts> counts(threads_);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads_; ++t) workers.emplace_back([this, &counts, t] { Work(counts[t]); });
    for (std::thread& worker : workers) worker.join();
    Counts total;
    for (const Counts& c : counts) {
      total.folders += c.folders;
      total.playlists += c.playlists;
      total.bytes += c.bytes;
      total.stats += c.stats;
      total.failed = total.failed || c.failed;
    }
    return total;
  }

 private:
  void Work(Counts& counts) {
    std::vector<char> entries(32768);
    std::vector<char> bytes(65536);
    std::vector<Task> taken;
    std::vector<Task> found;
    while (Take(taken)) {
      for (Task& task : taken) {
        if (task.folder) {
          List(task, entries, found, counts);
        } else {
          Read(task.name, bytes, counts);
        }
      }
      taken.clear();
      Finished();
    }
  }

  // Lists one folder, handing its subfolders (and the root's playlists) to
  // the pool a batch at a time; the last batch keeps the first subfolder
  // for this thread, so a walk down a branch takes no lock.
  void List(Task& task, std::vector<char>& buffer, std::vector<Task>& found, Counts& counts) {
    // The root's descriptor is the caller's: its listing opens it again,
    // so the listing's descriptor can go with its last subfolder.
    const bool isRoot = task.parent == nullptr;
    const int fd = ::openat(isRoot ? root_ : task.parent->fd, task.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Release(task.parent);
    if (fd < 0) {
      counts.failed = true;
      return;
    }
    ++counts.folders;
    // Holds one for the listing itself, let go at its end.
    auto* self = new OpenFolder(fd, 1);
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
      if (n <= 0) {
        counts.failed = counts.failed || n < 0;
        break;
      }
      for (long offset = 0; offset < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
        offset += entry->d_reclen;
        const std::string_view name = entry->d_name;
        if (name.front() == '.') continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
          struct stat info {};
          if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
          }
        }
        if (type == DT_DIR) {
          self->holds.fetch_add(1, std::memory_order_relaxed);
          found.push_back({self, std::string(name), true});
        } else if (isRoot && type == DT_REG && name.size() > kPlaylist.size() && name.ends_with(kPlaylist)) {
          found.push_back({nullptr, std::string(name), false});
        } else if (!isRoot && statFiles_ && type == DT_REG) {
          struct stat info {};
          if (::fstatat(fd, entry->d_name, &info, 0) == 0) ++counts.stats;
        }
      }
      // The root's entries go out while it is still being read.
      if (isRoot && !found.empty()) Give(found);
    }
    if (!found.empty()) Give(found);
    Release(self);
  }

  void Read(const std::string& name, std::vector<char>& buffer, Counts& counts) {
    const int fd = ::openat(root_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      counts.failed = true;
      return;
    }
    ++counts.playlists;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0) counts.failed = true;
      if (n <= 0) break;
      counts.bytes += static_cast<std::size_t>(n);
      // A short read is the end of a regular file.
      if (static_cast<std::size_t>(n) < buffer.size()) break;
    }
    ::close(fd);
  }

  // Takes a share of what there is to do: one folder (newest first, so the
  // tree is walked depth first and few folders stay open), or a few
  // playlists while many wait.
  bool Take(std::vector<Task>& taken) {
    std::unique_lock lock(mutex_);
    if (todo_.empty()) {
      ++idle_;
      changed_.wait(lock, [this] { return !todo_.empty() || busy_ == 0; });
      --idle_;
    }
    if (todo_.empty()) return false;
    ++busy_;
    const std::size_t most = std::clamp<std::size_t>(todo_.size() / (2 * threads_), 1, 32);
    for (std::size_t i = 0; i < most && !todo_.empty(); ++i) {
      const bool folder = todo_.back().folder;
      if (folder && i > 0) break;
      taken.push_back(std::move(todo_.back()));
      todo_.pop_back();
      if (folder) break;
    }
    return true;
  }

  void Give(std::vector<Task>& found) {
    std::size_t given = 0;
    bool wake = false;
    {
      const std::lock_guard lock(mutex_);
      given = found.size();
      for (Task& task : found) todo_.push_back(std::move(task));
      wake = idle_ > 0;
    }
    found.clear();
    if (wake) given > 1 ? changed_.notify_all() : changed_.notify_one();
  }

  void Finished() {
    bool last = false;
    {
      const std::lock_guard lock(mutex_);
      last = --busy_ == 0 && todo_.empty();
    }
    if (last) changed_.notify_all();
  }

  const int root_;
  const unsigned threads_;
  const bool statFiles_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Task> todo_;
  unsigned idle_ = 0;
  unsigned busy_ = 0;
};

Counts RunFloor(int root, unsigned threads, bool statFiles) { return Floor(root, threads, statFiles).Run(); }

void PrintCounts(const Counts& counts) {
  std::printf("%zu folders listed, %zu playlists read (%zu bytes)", counts.folders, counts.playlists, counts.bytes);
  if (counts.stats > 0) std::printf(", %zu files' times asked", counts.stats);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const bool statFiles = argc == 4 && std::string_view(argv[3]) == "--stat-files";
  if (argc != 3 && !statFiles) {
    std::fprintf(stderr, "usage: rerun_floor ROOT THREADS [--stat-files]\n");
    return 2;
  }
  const int root = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    std::perror(argv[1]);
    return 1;
  }
  // Folders stay open until their last subfolder is opened: room for a
  // wide tree on many threads.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  const int threads = std::atoi(argv[2]);
  if (threads < 0 || threads > 1024) {
    std::fprintf(stderr, "rerun_floor: THREADS is 0 (8 and 16, the better) or 1 to 1024\n");
    return 2;
  }
  if (threads > 0) {
    const Counts counts = RunFloor(root, static_cast<unsigned>(threads), statFiles);
    ::close(root);
    PrintCounts(counts);
    return counts.failed ? 1 : 0;
  }
  constexpr unsigned kCounts[] = {8, 16};
  constexpr int kTimes = 5;
  double best[2] = {1e300, 1e300};
  Counts counts;
  for (int time = 0; time <= kTimes; ++time) {
    for (int c = 0; c < 2; ++c) {
      const auto start = std::chrono::steady_clock::now();
      counts = RunFloor(root, kCounts[c], statFiles);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      // The first round only warms the caches.
      if (time > 0) best[c] = std::min(best[c], took.count());
      if (counts.failed) return 1;
    }
  }
  ::close(root);
  PrintCounts(counts);
  std::printf("8 threads %.1f ms, 16 threads %.1f ms (best of %d): best at %u\n", best[0], best[1], kTimes,
              best[0] <= best[1] ? kCounts[0] : kCounts[1]);
  return 0;
}
