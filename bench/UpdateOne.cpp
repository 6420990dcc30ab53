// Times bringing one changed album up to date against a full rerun of the
// same tree, in one process: builds ROOT once keeping what it learns of the
// tree, then, ROUNDS times, adds a track to one album and brings that album
// up to date, then reruns the whole tree (nothing changed), and removes the
// track again. Prints the median milliseconds of each.
//
//   update_one ROOT ROUNDS
//
// Before and after each timed part it asks access() about a name that is
// never there ("/.rivulist-bench-mark"), so a trace of the process
// (strace -f) can count the system calls between the marks.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "playlist/PathRules.h"
#include "playlist/RootRun.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void Mark() { (void)::access("/.rivulist-bench-mark", F_OK); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The first folder below the root (in name order) that holds files: an album.
fs::path SomeAlbum(const fs::path& root) {
  std::vector<fs::path> artists;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.is_directory() && entry.path().filename().string()[0] != '.') artists.push_back(entry.path());
  }
  std::sort(artists.begin(), artists.end());
  for (const fs::path& artist : artists) {
    for (const auto& entry : fs::directory_iterator(artist)) {
      if (entry.is_directory()) return entry.path();
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: update_one ROOT ROUNDS\n");
    return 2;
  }
  using namespace rivulist;
  const std::string root = RootPath(argv[1], PathStyle::Posix);
  const int rounds = std::atoi(argv[2]);
  const fs::path album = SomeAlbum(argv[1]);
  if (album.empty()) {
    std::fprintf(stderr, "update_one: no album in %s\n", argv[1]);
    return 1;
  }
  const std::string below = album.string().substr(root.size()) + "/";
  const auto fileSystem = MakeNativeFileSystem();
  RunOptions options;
  options.keepTree = true;
  PlaylistDestination destination = OpenDestination(*fileSystem, root, false);
  RootRun run(*fileSystem, root, destination, "", "", options);
  FolderBudget budget = kFolderBudgetPerAction;
  run.Build(budget, nullptr);

  std::vector<double> update, rerun;
  const fs::path added = album / "99 Added.mp3";
  for (int round = 0; round < rounds; ++round) {
    std::ofstream(added).put('\n');
    Mark();
    auto start = Clock::now();
    run.Update({below}, nullptr);
    update.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    Mark();
    RunOptions fresh;
    Mark();
    start = Clock::now();
    RunAction(*fileSystem, {root}, fresh);
    rerun.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    Mark();
    fs::remove(added);
    run.Update({below}, nullptr);
  }
  std::printf("update %.3f ms  rerun %.3f ms  (medians of %d; the album %s)\n", Median(update), Median(rerun), rounds,
              below.c_str());
  return 0;
}
