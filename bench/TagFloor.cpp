// The floor of a first run with tag lines: what reading the tags costs and
// nothing else. THREADS threads list every folder below ROOT (each taking a
// folder, listing it, and reading its tracks before the next) and open each
// track with TagLib, reading its artist, title, track number and length, with
// no playlist built, sorted or written. Prints the tracks read, those TagLib
// could not read, and the time.
//
//   tag_floor ROOT [THREADS]   THREADS: the machine's threads by default
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The extensions TagLib reads among those the program lists as tracks.
constexpr std::string_view kTrackExtensions[] = {".mp3", ".flac", ".m4a", ".mp4", ".wav", ".wma"};

bool IsTrack(std::string_view name) {
  for (const std::string_view extension : kTrackExtensions) {
    if (name.size() > extension.size() && name.ends_with(extension)) return true;
  }
  return false;
}

struct Counts {
  std::size_t read = 0;
  std::size_t unreadable = 0;
  // What was read, summed, so that none of it can be left out.
  std::size_t checksum = 0;
};

void ReadTrack(const std::string& path, Counts& counts) {
  const TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Average);
  if (file.isNull() || file.tag() == nullptr || file.audioProperties() == nullptr) {
    ++counts.unreadable;
    return;
  }
  const TagLib::Tag& tag = *file.tag();
  // As UTF-8, which is what a playlist line needs.
  counts.checksum += tag.artist().to8Bit(true).size() + tag.title().to8Bit(true).size() + tag.track() +
                     static_cast<std::size_t>(file.audioProperties()->lengthInMilliseconds());
  ++counts.read;
}

// The folders still to list, as paths from the root ("" is the root).
class Folders {
 public:
  explicit Folders(std::string root) : root_(std::move(root)) { todo_.emplace_back(); }

  void Read(Counts& counts) {
    std::vector<char> buffer(32768);
    std::string folder;
    std::vector<std::string> tracks;
    while (Next(folder)) {
      const std::string path = folder.empty() ? root_ : root_ + "/" + folder;
      const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      std::vector<std::string> subfolders;
      tracks.clear();
      for (ssize_t n; fd >= 0 && (n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size())) > 0;) {
        for (ssize_t offset = 0; offset < n;) {
          const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
          offset += entry->d_reclen;
          const std::string_view name = entry->d_name;
          if (name.front() == '.') continue;
          if (entry->d_type == DT_DIR) {
            subfolders.push_back(folder.empty() ? std::string(name) : folder + "/" + std::string(name));
          } else if (IsTrack(name)) {
            tracks.push_back(path + "/" + std::string(name));
          }
        }
      }
      if (fd >= 0) ::close(fd);
      // The subfolders go to the other threads before this one reads.
      Done(subfolders);
      for (const std::string& track : tracks) ReadTrack(track, counts);
      Finished();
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
    if (subfolders.empty()) return;
    {
      const std::lock_guard lock(mutex_);
      for (std::string& subfolder : subfolders) todo_.push_back(std::move(subfolder));
    }
    changed_.notify_all();
  }

  void Finished() {
    {
      const std::lock_guard lock(mutex_);
      --busy_;
    }
    changed_.notify_all();
  }

  const std::string root_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> todo_;
  int busy_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: tag_floor ROOT [THREADS]\n");
    return 2;
  }
  const int threads = argc == 3 ? std::atoi(argv[2]) : static_cast<int>(std::thread::hardware_concurrency());
  if (threads <= 0) {
    std::fprintf(stderr, "tag_floor: not a positive number of threads: %s\n", argv[2]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  Folders folders(argv[1]);
  std::vector<Counts> counts(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back([&, t] { folders.Read(counts[t]); });
  for (std::thread& worker : workers) worker.join();
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  Counts total;
  for (const Counts& some : counts) {
    total.read += some.read;
    total.unreadable += some.unreadable;
    total.checksum += some.checksum;
  }
  std::printf("%zu tracks read, %zu unreadable, on %d threads, %.1f ms (checksum %zu)\n", total.read, total.unreadable,
              threads, elapsed.count(), total.checksum);
  return total.unreadable == 0 && total.read > 0 ? 0 : 1;
}
