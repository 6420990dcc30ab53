// Times the watch bringing one new album up to date: runs the watch on ROOT
// in this process (the real disk, the system's real notifications, a settle
// time of 200 ms, the default threads, no pruning: as `rivulist --watch`
// runs) and, once its first run is up to date, ROUNDS times adds an album
// of 12 empty tracks under the first artist folder, waits for the update
// that follows, and removes the album again (another update, not timed).
// The albums' playlists are removed once the watch has stopped, so the
// library ends as it started. Prints the medians of the time from the
// settling (the last change plus the settle time) to the album's playlist
// in place and to the watch up to date, the playlists each update wrote,
// the resident memory once the first run was up to date and after the
// rounds, and the median time from the update's first listing to the
// playlist in place: the update's own part, without the wait for the
// settle time to pass.
//
//   watch_one ROOT ROUNDS            plain playlists, in ROOT (already there)
//   watch_one ROOT ROUNDS -s INTO    playlists that gather their subfolders,
//                                    into INTO, which must not exist: it is
//                                    made for the run and removed after it
//
// Right after the album's last change, and on the watch's thread right as
// its update ends, it asks access() about a name that is never there
// ("/.rivulist-bench-mark"), so a trace of the process (strace -f) can count
// the system calls of the update between the marks; the harness's own
// thread, which makes and removes the album, first asks about
// "/.rivulist-bench-harness", so the trace can leave its calls out.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChangeWatch.h"
#include "playlist/PathRules.h"
#include "playlist/Watch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using rivulist::WriteOutcome;

constexpr std::chrono::milliseconds kSettle{200};
// Only a watch that never brings the playlists up to date waits this long.
constexpr std::chrono::seconds kGiveUp{120};
constexpr int kTracks = 12;

// What ends the measurement, with what the watch said.
struct Failure {
  std::string what;
  std::vector<std::string> said;
};

void Mark() { (void)::access("/.rivulist-bench-mark", F_OK); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Milliseconds(Clock::duration time) { return std::chrono::duration<double, std::milli>(time).count(); }

// The resident memory of this process now, in MiB.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::atof(line.c_str() + 6) / 1024;
  }
  return 0;
}

// The first folder below the root (in name order) that holds folders: an
// artist.
fs::path SomeArtist(const fs::path& root) {
  std::vector<fs::path> artists;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.is_directory() && entry.path().filename().string()[0] != '.') artists.push_back(entry.path());
  }
  std::sort(artists.begin(), artists.end());
  for (const fs::path& artist : artists) {
    for (const auto& entry : fs::directory_iterator(artist)) {
      if (entry.is_directory()) return artist;
    }
  }
  return {};
}

// Hears the watch: when each update ends, what it wrote, and
// when the playlist of the album under test was put in place.
class Hearing final : public rivulist::BuildObserver {
 public:
  void UpToDate(std::size_t, std::size_t written) override {
    const Clock::time_point now = Clock::now();
    if (markNext_.exchange(false)) Mark();
    const std::lock_guard lock(mutex_);
    ++updates_;
    written_ = written;
    upToDate_ = now;
    changed_.notify_all();
  }
  void FolderVisited(const std::string&) override {
    const Clock::time_point now = Clock::now();
    const std::lock_guard lock(mutex_);
    if (!album_.empty() && firstListing_ == Clock::time_point{}) firstListing_ = now;
  }
  void PlaylistDone(const std::string&, const std::string& path, WriteOutcome outcome,
                    const std::string& reason) override {
    const Clock::time_point now = Clock::now();
    const std::lock_guard lock(mutex_);
    if (outcome != WriteOutcome::Created && outcome != WriteOutcome::Replaced && outcome != WriteOutcome::Unchanged)
      said_.push_back("cannot write " + path + ": " + reason);
    if (!album_.empty() && path.find(album_) != std::string::npos &&
        (outcome == WriteOutcome::Created || outcome == WriteOutcome::Replaced)) {
      albumInPlace_ = now;
      albumPlaylist_ = path;
    }
  }
  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    Said("cannot list " + folder + ": " + reason);
  }
  void Said(const std::string& message) override {
    const std::lock_guard lock(mutex_);
    said_.push_back(message);
  }

  // The playlist to time from now on: the one whose path holds `name`.
  void Expect(const std::string& name) {
    const std::lock_guard lock(mutex_);
    album_ = name;
    albumPlaylist_.clear();
    albumInPlace_ = {};
    firstListing_ = {};
  }
  // Marks the end of the next update in a trace.
  void MarkNext() { markNext_ = true; }

  std::size_t Updates() {
    const std::lock_guard lock(mutex_);
    return updates_;
  }
  // Waits for an update past `after`; false when none came.
  bool After(std::size_t after) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGiveUp, [&] { return updates_ > after; });
  }
  // Waits until no update came for `quiet`.
  void Quiet(std::chrono::milliseconds quiet) {
    std::unique_lock lock(mutex_);
    for (std::size_t seen = updates_;; seen = updates_) {
      if (!changed_.wait_for(lock, quiet, [&] { return updates_ != seen; })) return;
    }
  }

  struct Last {
    std::size_t written;
    Clock::time_point upToDate, albumInPlace, firstListing;
    std::string albumPlaylist;
    std::vector<std::string> said;
  };
  Last Take() {
    const std::lock_guard lock(mutex_);
    Last last{written_, upToDate_, albumInPlace_, firstListing_, albumPlaylist_, std::exchange(said_, {})};
    return last;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t updates_ = 0;
  std::size_t written_ = 0;
  Clock::time_point upToDate_;
  Clock::time_point albumInPlace_;
  // When the update that follows the album listed its first folder.
  Clock::time_point firstListing_;
  std::string album_;
  std::string albumPlaylist_;
  std::vector<std::string> said_;
  std::atomic<bool> markNext_{false};
};

// The watch on a thread of its own until stopped, on every path.
class Watching {
 public:
  Watching(const std::string& root, rivulist::RunOptions options, Hearing& hearing) {
    watch_ = rivulist::MakeChangeWatch(settings_.noWatch);
    if (watch_ == nullptr) throw Failure{"no watch: " + settings_.noWatch, {}};
    settings_.settle = kSettle;
    options.settings.stop = &stop_;
    thread_ = std::thread([this, root, options = std::move(options), &hearing] {
      try {
        rivulist::WatchAction(*fileSystem_, watch_.get(), {root}, options, settings_, &hearing);
      } catch (const rivulist::RunStopped&) {
      } catch (const std::exception& error) {
        hearing.Said(std::string("the watch threw: ") + error.what());
      }
    });
  }
  Watching(const Watching&) = delete;
  Watching& operator=(const Watching&) = delete;
  ~Watching() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::unique_ptr<rivulist::FileSystem> fileSystem_ = rivulist::MakeNativeFileSystem();
  rivulist::WatchSettings settings_;
  std::unique_ptr<rivulist::ChangeWatch> watch_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

[[noreturn]] void Fail(const std::string& what, std::vector<std::string> said = {}) {
  throw Failure{what, std::move(said)};
}

// Whatever the rounds added, and the folder for the playlists, gone again
// on every path, once the watch has stopped.
struct LeftBehind {
  fs::path album, into;
  std::vector<fs::path> playlists;
  ~LeftBehind() {
    std::error_code ignored;
    if (!album.empty()) fs::remove_all(album, ignored);
    for (const fs::path& playlist : playlists) fs::remove(playlist, ignored);
    if (!into.empty()) fs::remove_all(into, ignored);
  }
};

struct Figures {
  std::vector<double> inPlace, upToDate, update;
  std::size_t leastWritten = SIZE_MAX, mostWritten = 0;
  double firstRss = 0, lastRss = 0;
};

void Measure(const std::string& root, const fs::path& artist, int rounds, const rivulist::RunOptions& options,
             LeftBehind& left, Figures& figures) {
  Hearing hearing;
  const Watching watching(root, options, hearing);
  if (!hearing.After(0)) Fail("the first run never ended", hearing.Take().said);
  hearing.Quiet(3 * kSettle);
  Hearing::Last first = hearing.Take();
  if (!first.said.empty()) Fail("the first run said something", first.said);
  // On a tree whose playlists are there already, the first run is a rerun.
  if (options.into.empty() && first.written != 0) {
    Fail("the first run wrote " + std::to_string(first.written) +
         " playlists: the tree's were not as a plain run writes them");
  }
  figures.firstRss = ResidentMiB();

  for (int round = 0; round < rounds; ++round) {
    const std::string name = "Bench Album " + std::to_string(round);
    const fs::path album = artist / name;
    if (fs::exists(album)) Fail(album.string() + " exists already");
    hearing.Expect(name + ".");
    std::size_t updates = hearing.Updates();
    left.album = album;
    fs::create_directory(album);
    for (int track = 1; track <= kTracks; ++track) {
      std::ofstream(album / ((track < 10 ? "0" : "") + std::to_string(track) + ".mp3"));
    }
    const Clock::time_point settled = Clock::now() + kSettle;
    hearing.MarkNext();
    Mark();
    if (!hearing.After(updates)) Fail("no update followed the album " + name);
    Hearing::Last added = hearing.Take();
    if (!added.albumPlaylist.empty()) left.playlists.push_back(added.albumPlaylist);
    if (!added.said.empty()) Fail("the update said something", added.said);
    if (added.albumPlaylist.empty()) Fail("the update did not write the playlist of " + name);
    figures.inPlace.push_back(Milliseconds(added.albumInPlace - settled));
    figures.upToDate.push_back(Milliseconds(added.upToDate - settled));
    figures.update.push_back(Milliseconds(added.albumInPlace - added.firstListing));
    figures.leastWritten = std::min(figures.leastWritten, added.written);
    figures.mostWritten = std::max(figures.mostWritten, added.written);

    updates = hearing.Updates();
    fs::remove_all(album);
    left.album.clear();
    if (!hearing.After(updates)) Fail("no update followed the removal of " + name);
    hearing.Quiet(3 * kSettle);
    Hearing::Last removed = hearing.Take();
    if (!removed.said.empty()) Fail("the removal's update said something", removed.said);
  }
  figures.lastRss = ResidentMiB();
}

}  // namespace

int main(int argc, char** argv) {
  const bool gather = argc == 5 && std::string(argv[3]) == "-s";
  if (argc != 3 && !gather) {
    std::fprintf(stderr, "usage: watch_one ROOT ROUNDS [-s INTO]\n");
    return 2;
  }
  (void)::access("/.rivulist-bench-harness", F_OK);
  const std::string root = rivulist::RootPath(argv[1], rivulist::PathStyle::Posix);
  const int rounds = std::atoi(argv[2]);
  Figures figures;
  fs::path artist;
  try {
    artist = SomeArtist(argv[1]);
    if (artist.empty()) Fail(std::string("no artist folder in ") + argv[1]);
    rivulist::RunOptions options;
    options.settings.includeSubfolders = gather;
    LeftBehind left;
    if (gather) {
      if (fs::exists(argv[4])) Fail(std::string(argv[4]) + " exists already");
      fs::create_directories(argv[4]);
      left.into = argv[4];
      options.into = argv[4];
    }
    Measure(root, artist, rounds, options, left, figures);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "watch_one: %s\n", failure.what.c_str());
    for (const std::string& line : failure.said) std::fprintf(stderr, "  said: %s\n", line.c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "watch_one: %s\n", error.what());
    return 1;
  }

  std::printf("in place %.3f ms  up to date %.3f ms  written %zu", Median(figures.inPlace), Median(figures.upToDate),
              figures.leastWritten);
  if (figures.mostWritten != figures.leastWritten) std::printf("-%zu", figures.mostWritten);
  std::printf(
      "  rss %.1f MiB after the first run, %.1f after the rounds  (from the first listing to in place %.3f ms; "
      "medians of %d%s; under %s)\n",
      figures.firstRss, figures.lastRss, Median(figures.update), rounds, gather ? ", -s" : "",
      artist.filename().c_str());
  return 0;
}
