// The floor of a rerun: what the system must do for it and nothing else.
// THREADS threads list every folder below ROOT (open, getdents64, close,
// each folder by its path from the open root) and then read every playlist
// in ROOT (open, one read, close), with nothing built, sorted or compared.
//
//   rerun_floor ROOT THREADS
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::string_view kPlaylist = ".m3u8";

// The folders still to list, as paths from the root ("" is the root).
class Folders {
 public:
  explicit Folders(int root) : root_(root) { todo_.emplace_back(); }

  void List(std::vector<std::string>& playlists) {
    std::vector<char> buffer(32768);
    std::string folder;
    while (Next(folder)) {
      const int fd = ::openat(root_, folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      std::vector<std::string> subfolders;
      for (ssize_t n; fd >= 0 && (n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size())) > 0;) {
        for (ssize_t offset = 0; offset < n;) {
          const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
          offset += entry->d_reclen;
          const std::string_view name = entry->d_name;
          if (name.front() == '.') continue;
          if (entry->d_type == DT_DIR) {
            subfolders.push_back(folder.empty() ? std::string(name) : folder + "/" + std::string(name));
          } else if (folder.empty() && name.size() > kPlaylist.size() && name.ends_with(kPlaylist)) {
            playlists.emplace_back(name);
          }
        }
      }
      if (fd >= 0) ::close(fd);
      Done(subfolders);
    }
  }

 private:
  bool Next(std::string& folder) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !todo_.empty() || busy_ == 0; });
    if (todo_.empty()) return false;
    folder = std::move(todo_.front());
    todo_.pop_front();
    ++busy_;
    return true;
  }

  void Done(std::vector<std::string>& subfolders) {
    {
      const std::lock_guard lock(mutex_);
      for (std::string& subfolder : subfolders) todo_.push_back(std::move(subfolder));
      --busy_;
    }
    changed_.notify_all();
  }

  const int root_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> todo_;
  int busy_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rerun_floor ROOT THREADS\n");
    return 2;
  }
  const int root = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    std::perror(argv[1]);
    return 1;
  }
  const int threads = std::atoi(argv[2]);
  Folders folders(root);
  std::vector<std::vector<std::string>> found(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back([&, t] { folders.List(found[t]); });
  for (std::thread& worker : workers) worker.join();
  workers.clear();
  std::vector<std::string> playlists;
  for (auto& some : found) playlists.insert(playlists.end(), some.begin(), some.end());
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      char bytes[4096];
      for (std::size_t n = next++; n < playlists.size(); n = next++) {
        const int fd = ::openat(root, playlists[n].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::pread(fd, bytes, sizeof bytes, 0) < 0) failed = true;
        if (fd >= 0) ::close(fd);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  ::close(root);
  std::printf("%zu playlists read\n", playlists.size());
  return failed ? 1 : 0;
}
