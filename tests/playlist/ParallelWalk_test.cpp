// However many threads list and prepare ahead of the walk, what the user
// sees is what a walk on one thread gives: the same playlists with the same
// bytes, the same labels in the same order, the same error at the same
// place, the same budget left.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <thread>
#include <vector>

#include "tests/LabelledBuild.h"
#include "playlist/Builder.h"
#include "tests/ForwardingFileSystem.h"
#include "tests/SeededRandom.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::StoredOn;
using testing::TempFolder;

using Random = testing::SeededRandom;

// Few names, so flattened names collide ("A/B" and "A_B") and subfolders
// share the root's name.
const char* const kFolderNames[] = {"A", "B", "A_B", "Music", "日本", "Éa", "a"};
const char* const kTrackNames[] = {"1.mp3", "01.mp3", "10 b.flac", "2 B.MP3", "b.mp3", "#x.wav", "z.txt"};

void MakeFolder(Random& random, const fs::path& root, const fs::path& folder, int depth) {
  fs::create_directories(folder);
  const int tracks = static_cast<int>(random.Below(4));
  for (int i = 0; i < tracks; ++i) std::ofstream(folder / kTrackNames[random.Below(std::size(kTrackNames))]);
  if (depth >= 3) return;
  const int subfolders = static_cast<int>(random.Below(4));
  for (int i = 0; i < subfolders; ++i) {
    const fs::path child = folder / kFolderNames[random.Below(std::size(kFolderNames))];
    switch (random.Below(10)) {
      case 0:  // back up the walk: a loop
        if (!fs::exists(fs::symlink_status(child))) fs::create_directory_symlink(root, child);
        break;
      case 1:  // sideways into the tree, visited twice
        if (child != root / "A" && !fs::exists(fs::symlink_status(child))) {
          fs::create_directory_symlink(root / "A", child);
        }
        break;
      default:
        if (!fs::is_symlink(child)) MakeFolder(random, root, child, depth + 1);
        break;
    }
  }
}

struct Result {
  LogList log;
  std::optional<std::string> error;
  FolderBudget budget = 0;
  std::map<std::string, std::string> playlists;
};

Result Build(const fs::path& root, FolderBudget budget, unsigned jobs, BuildSettings settings = {},
             BuildObserver* observer = nullptr, StorageKind kind = StorageKind::Local) {
  Result result;
  const auto fileSystem = std::make_unique<StoredOn>(kind);
  settings.jobs = jobs;
  const std::string folder = root.string() + "/";
  try {
    testing::BuildLabelled(*fileSystem, result.log, folder, budget, settings, observer);
    // Only a finished walk has a budget to compare: an error stops the walk
    // wherever it had got to, and workers let it get further.
    result.budget = budget;
  } catch (const PlaylistError& error) {
    std::string message = error.what();
    if (const auto at = message.find(folder); at != std::string::npos) message.erase(at, folder.size());
    result.error = message;
  }
  for (const auto& entry : fs::directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".m3u8") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    result.playlists[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return result;
}

TEST(ParallelWalk, GivesWhatOneThreadGivesOnRandomTrees) {
  int errors = 0, budgetsSpent = 0;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    Random random(seed);
    // Every fourth tree has a folder where one of its playlists goes, and
    // every fifth a budget that ends part-way.
    const bool blocked = seed % 4 == 0;
    const FolderBudget budget =
        seed % 5 == 0 ? 1 + static_cast<FolderBudget>(random.Below(12)) : kFolderBudgetPerAction;
    TempFolder one, many, share;
    for (const TempFolder* tree : {&one, &many, &share}) {
      Random same(seed);
      MakeFolder(same, tree->path() / "Music", tree->path() / "Music", 0);
      if (blocked) {
        tree->File("Music/A/zz.mp3");
        tree->Folder("Music/A.m3u8");
      }
    }
    // The second run meets the first one's playlists: a name two folders
    // share then already holds the later one's bytes.
    // Every third tree's playlists gather their subfolders.
    BuildSettings settings;
    settings.includeSubfolders = seed % 3 == 0;
    for (const char* run : {"fresh", "rerun"}) {
      const Result sequential = Build(one.path() / "Music", budget, 1, settings);
      const Result parallel = Build(many.path() / "Music", budget, 16, settings);
      const Result shared = Build(share.path() / "Music", budget, 16, settings, nullptr, StorageKind::Remote);
      for (const Result* result : {&parallel, &shared}) {
        const std::string context =
            "seed " + std::to_string(seed) + ", " + run + (result == &shared ? ", on a share" : "");
        EXPECT_EQ(result->log, sequential.log) << context;
        EXPECT_EQ(result->error, sequential.error) << context;
        EXPECT_EQ(result->budget, sequential.budget) << context;
        EXPECT_EQ(result->playlists, sequential.playlists) << context;
      }
      errors += sequential.error ? 1 : 0;
      budgetsSpent += sequential.budget < 0 ? 1 : 0;
    }
  }
  // The trees must reach the cases they are there for.
  EXPECT_GT(errors, 0);
  EXPECT_GT(budgetsSpent, 0);
}

// Hears how many workers could be started.
struct ThreadCount final : BuildObserver {
  void FewerThreads(unsigned wantedThreads, unsigned startedThreads, const std::string& why) override {
    wanted = wantedThreads;
    started = startedThreads;
    reason = why;
  }
  void FewerRenamers(unsigned wantedThreads, unsigned startedThreads, const std::string& why) override {
    renamersWanted = wantedThreads;
    renamersStarted = startedThreads;
    renamersReason = why;
  }
  unsigned renamersWanted = 0;
  unsigned renamersStarted = 0;
  std::string renamersReason;
  unsigned wanted = 0;
  unsigned started = 0;
  std::string reason;
};

// A system short of threads or memory refuses a thread start part-way; the
// walk goes on with the workers it has, or on its own thread alone.
TEST(ParallelWalk, WorkersThatCannotStartLeaveTheResultAsItIs) {
  // On a share the renames' own threads start after the workers: 18 is all
  // 15 workers and 3 of the 8 renamers.
  const std::pair<StorageKind, unsigned> limits[] = {
      {StorageKind::Local, 0},  {StorageKind::Local, 1},   {StorageKind::Local, 4},
      {StorageKind::Remote, 4}, {StorageKind::Remote, 18},
  };
  for (const std::uint64_t seed : {3u, 8u}) {
    for (const auto& [kind, startable] : limits) {
      TempFolder one, few;
      for (const TempFolder* tree : {&one, &few}) {
        Random same(seed);
        MakeFolder(same, tree->path() / "Music", tree->path() / "Music", 0);
        tree->File("Music/A/zz.mp3");
        tree->Folder("Music/A.m3u8");  // and an error part-way
      }
      unsigned startedSoFar = 0;
      BuildSettings settings;
      settings.startThread = [&](std::function<void()> work) {
        if (startedSoFar == startable) {
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        ++startedSoFar;
        return std::thread(std::move(work));
      };
      ThreadCount heard;
      const std::string context = "seed " + std::to_string(seed) + ", " + std::to_string(startable) + " started" +
                                  (kind == StorageKind::Remote ? ", on a share" : "");
      for (const char* run : {"fresh", "rerun"}) {
        startedSoFar = 0;
        const Result sequential = Build(one.path() / "Music", kFolderBudgetPerAction, 1);
        const Result parallel = Build(few.path() / "Music", kFolderBudgetPerAction, 16, settings, &heard, kind);
        EXPECT_EQ(parallel.log, sequential.log) << context << ", " << run;
        EXPECT_EQ(parallel.error, sequential.error) << context << ", " << run;
        EXPECT_TRUE(sequential.error) << context << ", " << run;
        EXPECT_EQ(parallel.playlists, sequential.playlists) << context << ", " << run;
        if (startable < 15) {
          EXPECT_EQ(heard.wanted, 15u) << context;
          EXPECT_EQ(heard.started, startable) << context;
          EXPECT_FALSE(heard.reason.empty()) << context;
        } else {
          EXPECT_EQ(heard.wanted, 0u) << context << ": every worker started";
        }
        // Renamers start only on a share, at most one for each worker.
        const unsigned workers = std::min(startable, 15u);
        const unsigned renamers = kind == StorageKind::Remote ? std::min(workers, 8u) : 0;
        if (std::min(startable - workers, renamers) < renamers) {
          EXPECT_EQ(heard.renamersWanted, renamers) << context;
          EXPECT_EQ(heard.renamersStarted, startable - workers) << context;
          EXPECT_FALSE(heard.renamersReason.empty()) << context;
        } else {
          EXPECT_EQ(heard.renamersWanted, 0u) << context << ": every renamer started";
        }
      }
    }
  }
}

// Hears, in order, which folders were visited and which left out.
struct FolderEvents final : BuildObserver {
  explicit FolderEvents(std::string root) : root(std::move(root)) {}
  void FolderVisited(const std::string& folder) override { said.push_back("visited " + folder.substr(root.size())); }
  void FolderLeftOut(const std::string& folder) override { said.push_back("left out " + folder.substr(root.size())); }
  const std::string root;
  std::vector<std::string> said;
};

// Marks some of the tree's own folders (no link) `.nomedia`, the same ones
// in every copy of it.
void MarkSomeNoMedia(Random& random, const fs::path& root) {
  std::vector<fs::path> folders;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory() && !entry.is_symlink()) folders.push_back(fs::relative(entry.path(), root));
  }
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders) {
    if (random.Below(6) == 0) std::ofstream(root / folder / ".nomedia");
  }
}

TEST(ParallelWalk, LeavesOutWhatOneThreadLeavesOutOnRandomTrees) {
  const char* const globs[] = {"A", "B/*", "**/Music", "a?", "\xC3\x89?", "\xE6\x97\xA5*", "*_B/**", "A/A"};
  int leftOut = 0;
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    Random random(seed);
    const FolderBudget budget =
        seed % 5 == 0 ? 1 + static_cast<FolderBudget>(random.Below(12)) : kFolderBudgetPerAction;
    BuildSettings settings;
    settings.exclude = {globs[random.Below(std::size(globs))]};
    if (seed % 3 == 0) settings.exclude.emplace_back(globs[random.Below(std::size(globs))]);
    settings.honourNoMedia = seed % 7 != 0;
    TempFolder one, many;
    for (const TempFolder* tree : {&one, &many}) {
      Random same(seed);
      MakeFolder(same, tree->path() / "Music", tree->path() / "Music", 0);
      MarkSomeNoMedia(same, tree->path() / "Music");
    }
    const std::string context = "seed " + std::to_string(seed) + ", excluding " + settings.exclude.front();
    FolderEvents heardOne(one.str() + "/Music/"), heardMany(many.str() + "/Music/");
    const Result sequential = Build(one.path() / "Music", budget, 1, settings, &heardOne);
    const Result parallel = Build(many.path() / "Music", budget, 16, settings, &heardMany);
    EXPECT_EQ(parallel.log, sequential.log) << context;
    EXPECT_EQ(parallel.error, sequential.error) << context;
    EXPECT_EQ(parallel.budget, sequential.budget) << context;
    EXPECT_EQ(parallel.playlists, sequential.playlists) << context;
    EXPECT_EQ(heardMany.said, heardOne.said) << context;
    leftOut += static_cast<int>(std::count_if(heardOne.said.begin(), heardOne.said.end(),
                                              [](const std::string& said) { return said.starts_with("left out"); }));
  }
  EXPECT_GT(leftOut, 10) << "the trees must leave folders out";
}

}  // namespace
}  // namespace rivulist
