// The floor of a first run in one folder: COUNT files of a playlist's size,
// each made in its thread's own staging folder and renamed into FOLDER, by
// THREADS threads, with nothing listed and nothing compared. The creates in
// different folders go side by side; the renames into FOLDER take turns, so
// no first run that replaces its playlists whole can go below this.
//
//   staged_floor FOLDER COUNT THREADS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

int Fail(const std::string& what) {
  std::perror(what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: staged_floor FOLDER COUNT THREADS\n");
    return 2;
  }
  const int root = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return Fail(argv[1]);
  const int count = std::atoi(argv[2]);
  const int threads = std::atoi(argv[3]);
  const std::string staging = ".floor-" + std::to_string(::getpid());
  if (::mkdirat(root, staging.c_str(), 0700) != 0) return Fail(staging);
  const int stagingFd = ::openat(root, staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (stagingFd < 0) return Fail(staging);
  // About what a 12-track album's playlist holds.
  const std::string bytes(700, 'x');
  std::atomic<int> next = 0;
  std::atomic<bool> failed = false;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      const std::string own = std::to_string(t);
      if (::mkdirat(stagingFd, own.c_str(), 0700) != 0) return (void)(failed = true);
      const int dir = ::openat(stagingFd, own.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      for (int n = next++; n < count && dir >= 0; n = next++) {
        const std::string temporary = std::to_string(n) + ".tmp";
        const int fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (fd < 0 || ::close(fd) != 0 || !written) failed = true;
        const std::string name = "floor-" + std::to_string(n) + ".m3u8";
        if (::renameat(dir, temporary.c_str(), root, name.c_str()) != 0) failed = true;
      }
      if (dir >= 0) ::close(dir);
      ::unlinkat(stagingFd, own.c_str(), AT_REMOVEDIR);
    });
  }
  for (std::thread& worker : workers) worker.join();
  ::close(stagingFd);
  ::unlinkat(root, staging.c_str(), AT_REMOVEDIR);
  ::close(root);
  return failed ? Fail("staged_floor") : 0;
}
