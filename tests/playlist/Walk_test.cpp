// The tree walk on its own: the order it finishes folders in, the links it
// passes over, the budget, and a walk that starts below the root and enters
// only the subfolders it is told to.
#include "playlist/Walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "playlist/Selection.h"
#include "tests/ForwardingFileSystem.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::ForwardingFileSystem;
using testing::TempFolder;

// A one-thread walk, and walks with workers listing ahead of it.
const unsigned kWorkerCounts[] = {0, 1, 2, 4, 8};

// One Finish call, as the walk made it.
struct Finished {
  std::string below;
  // The names at the positions the folder's `visited` and `kept` give.
  std::vector<std::string> visited, kept;
  // Whether those positions rise, as the listing's order does.
  bool inListingOrder = true;
  // The names of the subfolders the listing admitted: not hidden, not files.
  std::set<std::string> admitted;
};

bool Rising(const std::vector<std::uint32_t>& positions) {
  return std::adjacent_find(positions.begin(), positions.end(),
                            [](std::uint32_t a, std::uint32_t b) { return a >= b; }) == positions.end();
}

class Recorder final : public WalkVisitor {
 public:
  void Prepare(WalkedFolder& folder) override {
    const std::lock_guard lock(mutex_);
    prepared_.insert(folder.below);
  }
  void Finish(std::shared_ptr<WalkedFolder> folder) override {
    Finished done;
    done.below = folder->below;
    const std::vector<FolderEntry>& entries = folder->listing.entries;
    for (const std::uint32_t n : folder->visited) done.visited.emplace_back(entries.at(n).name);
    for (const std::uint32_t n : folder->kept) done.kept.emplace_back(entries.at(n).name);
    done.inListingOrder = Rising(folder->visited) && Rising(folder->kept);
    for (const FolderEntry& entry : entries) {
      if (!entry.hidden && entry.type != EntryType::File) done.admitted.emplace(entry.name);
    }
    finished.push_back(std::move(done));
    if (folder->holdsTracks) withTracks.insert(folder->below);
  }
  std::set<std::string> Prepared() {
    const std::lock_guard lock(mutex_);
    return prepared_;
  }

  std::vector<Finished> finished;
  std::set<std::string> withTracks;

 private:
  std::mutex mutex_;
  std::set<std::string> prepared_;
};

// What the walk reported, each folder by its path below the root.
class Heard final : public BuildObserver {
 public:
  explicit Heard(std::string root) : root_(std::move(root)) {}
  void FolderVisited(const std::string& folder) override { visited.push_back(Below(folder)); }
  void FolderUnreadable(const std::string& folder, const std::string&) override { unreadable.push_back(Below(folder)); }
  void FolderLeftOut(const std::string& folder) override { leftOut.push_back(Below(folder)); }

  std::vector<std::string> visited, unreadable, leftOut;

 private:
  std::string Below(const std::string& folder) const {
    return folder.starts_with(root_) ? folder.substr(root_.size()) : "outside: " + folder;
  }
  const std::string root_;
};

// The real disk, keeping every folder listed. A subfolder is listed through
// ListFolder too (ForwardingFileSystem's rule), so none escapes it.
class CountingFileSystem final : public ForwardingFileSystem {
 public:
  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    {
      const std::lock_guard lock(mutex_);
      listed_.push_back(folder);
    }
    return ForwardingFileSystem::ListFolder(folder, listing);
  }
  std::vector<std::string> Listed() {
    const std::lock_guard lock(mutex_);
    return listed_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> listed_;
};

struct Outcome {
  std::vector<Finished> finished;
  std::set<std::string> withTracks, prepared;
  std::vector<std::string> visited, unreadable, leftOut;
  std::multiset<std::string> listed;  // below the root
  FolderBudget budget = 0;
};

Outcome WalkTree(const TempFolder& tree, unsigned workers, Walk::Settings settings = {},
                 FolderBudget budget = kFolderBudgetPerAction, const BuildSettings& build = {}) {
  CountingFileSystem fileSystem;
  const std::string root = tree.root();
  const Selection selection(build, fileSystem.Style());
  settings.workers = workers;
  settings.noteVisited = true;
  Recorder recorder;
  Heard heard(root);
  Walk walk(fileSystem, root, selection, budget, settings, recorder, &heard);
  walk.Run();
  Outcome outcome;
  outcome.finished = std::move(recorder.finished);
  outcome.withTracks = std::move(recorder.withTracks);
  outcome.prepared = recorder.Prepared();
  outcome.visited = std::move(heard.visited);
  outcome.unreadable = std::move(heard.unreadable);
  outcome.leftOut = std::move(heard.leftOut);
  for (const std::string& path : fileSystem.Listed()) {
    outcome.listed.insert(path.starts_with(root) ? path.substr(root.size()) : "outside: " + path);
  }
  outcome.budget = budget;
  return outcome;
}

std::vector<std::string> FinishedBelow(const Outcome& outcome) {
  std::vector<std::string> below;
  for (const Finished& done : outcome.finished) below.push_back(done.below);
  return below;
}

// The order the walk promises, as the disk lists each folder: every
// subfolder (no dot-name, no link) finished, in listing order, before the
// folder that holds it.
void DeepestFirst(const fs::path& folder, const std::string& below, std::vector<std::string>& order) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.') || entry.is_symlink() || !entry.is_directory()) continue;
    DeepestFirst(entry.path(), below + name + "/", order);
  }
  order.push_back(below);
}

void Make(const TempFolder& tree, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (path.ends_with('/')) {
      tree.Folder(path);
    } else {
      tree.File(path);
    }
  }
}

TEST(Walk, FinishesDeepestFirstAndSiblingsInListingOrderAtAnyWorkerCount) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;  // a trailing '/' makes a folder
  };
  std::vector<std::string> wide;
  for (int i = 0; i < 40; ++i) {
    const std::string folder = "Artist " + std::to_string(i) + "/";
    wide.push_back(folder + "CD1/1.mp3");
    wide.push_back(folder + "CD2/");
    if (i % 3 == 0) wide.push_back(folder + "cover.jpg");
  }
  const Case cases[] = {
      {"the root alone", {"1.mp3"}},
      {"depth and siblings",
       {"A/1.mp3", "A/CD1/1.mp3", "A/CD2/2.flac", "B/notes.txt", "日本/Éa/1.wav", "Empty/", "Live.mp3/1.mp3",
        ".hidden/1.mp3", "top.mp3"}},
      {"a deep chain", {"a/b/c/d/e/f/g/h/1.mp3", "a/b/c/x/"}},
      {"wide", wide},
  };
  for (const Case& c : cases) {
    TempFolder tree;
    Make(tree, c.paths);
    std::vector<std::string> expected;
    DeepestFirst(tree.path(), "", expected);
    const Outcome alone = WalkTree(tree, 0);
    EXPECT_EQ(FinishedBelow(alone), expected) << c.what;
    for (const unsigned workers : kWorkerCounts) {
      const Outcome outcome = WalkTree(tree, workers);
      const std::string context = std::string(c.what) + ", " + std::to_string(workers) + " workers";
      EXPECT_EQ(FinishedBelow(outcome), FinishedBelow(alone)) << context;
      // Every folder was visited before anything below it was finished.
      std::vector<std::string> visited = outcome.visited;
      std::vector<std::string> finished = FinishedBelow(outcome);
      std::sort(visited.begin(), visited.end());
      std::sort(finished.begin(), finished.end());
      EXPECT_EQ(visited, finished) << context;
      // Each folder says which subfolders were finished, in the order they were.
      std::map<std::string, std::vector<std::string>> children;
      for (const Finished& done : outcome.finished) {
        EXPECT_TRUE(done.inListingOrder) << context << ": " << done.below;
        EXPECT_EQ(done.visited, children[done.below]) << context << ": " << done.below;
        EXPECT_TRUE(done.kept.empty()) << context << ": " << done.below;
        if (done.below.empty()) continue;
        const std::string name = done.below.substr(0, done.below.size() - 1);
        const std::size_t slash = name.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : name.substr(0, slash + 1);
        children[parent].push_back(name.substr(slash == std::string::npos ? 0 : slash + 1));
      }
      // A folder with tracks is prepared, on whichever thread, before it is finished.
      EXPECT_EQ(outcome.prepared, outcome.withTracks) << context;
      EXPECT_TRUE(outcome.unreadable.empty()) << context;
    }
  }
}

// Identities of the folders above `start`, from the root down, as the
// caller that walked the tree before gives them.
std::vector<FolderIdentity> Above(const TempFolder& tree, const std::string& start) {
  const auto fileSystem = MakeNativeFileSystem();
  std::vector<FolderIdentity> above;
  std::string folder = tree.root();
  for (std::string_view rest = start; !rest.empty();) {
    above.push_back(fileSystem->IdentityOf(folder));
    const std::size_t slash = rest.find('/');
    folder.append(rest.substr(0, slash + 1));
    rest.remove_prefix(slash + 1);
  }
  return above;
}

TEST(Walk, PassesOverALinkBackToAFolderItIsInsideOrAboveWhereItStarted) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::vector<std::pair<std::string, std::string>> links;  // where, to what below the root
    std::string start;
    std::vector<std::string> finished;  // sorted
  };
  const Case cases[] = {
      {"to the root", {"A/1.mp3"}, {{"A/up", ""}}, "", {"", "A/"}},
      {"to its own folder", {"A/1.mp3"}, {{"A/self", "A"}}, "", {"", "A/"}},
      {"to the folder above", {"A/B/1.mp3"}, {{"A/B/back", "A"}}, "", {"", "A/", "A/B/"}},
      // Not a loop: the folder is walked again by the link's path.
      {"sideways", {"A/1.mp3", "C/2.mp3"}, {{"A/side", "C"}}, "", {"", "A/", "A/side/", "C/"}},
      {"two folders leading to each other",
       {"A/", "B/"},
       {{"A/toB", "B"}, {"B/toA", "A"}},
       "",
       {"", "A/", "A/toB/", "B/", "B/toA/"}},
      {"to the start", {"A/B/C/1.mp3"}, {{"A/B/C/self", "A/B"}}, "A/B/", {"A/B/", "A/B/C/"}},
      {"to a folder above the start", {"A/B/C/1.mp3"}, {{"A/B/C/up", "A"}}, "A/B/", {"A/B/", "A/B/C/"}},
      {"to the root above the start", {"A/B/C/1.mp3"}, {{"A/B/C/top", ""}}, "A/B/", {"A/B/", "A/B/C/"}},
      {"sideways from below the start", {"A/B/1.mp3", "D/1.mp3"}, {{"A/B/side", "D"}}, "A/B/", {"A/B/", "A/B/side/"}},
  };
  for (const Case& c : cases) {
    TempFolder tree;
    Make(tree, c.paths);
    for (const auto& [where, to] : c.links) fs::create_directory_symlink(tree.path() / to, tree.path() / where);
    for (const unsigned workers : {0u, 4u}) {
      Walk::Settings settings;
      settings.start = c.start;
      settings.above = Above(tree, c.start);
      const Outcome outcome = WalkTree(tree, workers, settings);
      std::vector<std::string> finished = FinishedBelow(outcome);
      std::sort(finished.begin(), finished.end());
      EXPECT_EQ(finished, c.finished) << c.what << ", " << workers << " workers";
      // Passed over, not failed: nothing is said of it.
      EXPECT_TRUE(outcome.unreadable.empty()) << c.what;
      // A link back costs no unit of the budget.
      EXPECT_EQ(outcome.budget, kFolderBudgetPerAction - static_cast<FolderBudget>(c.finished.size())) << c.what;
    }
  }
}

// One unit a folder, none once spent, none for a folder left out: the walk
// goes down a chain of four beside two folders left out, one by the user's
// pattern and one by its mark.
TEST(Walk, VisitsNoFolderOnceTheBudgetIsSpentAndALeftOutFolderCostsNothing) {
  struct Case {
    FolderBudget budget;
    std::vector<std::string> visited;
    FolderBudget left;
  };
  const std::vector<std::string> chain = {"", "A/", "A/B/", "A/B/C/"};
  const auto first = [&chain](std::size_t n) { return std::vector<std::string>(chain.begin(), chain.begin() + n); };
  // Short of the chain, the walk meets one folder it cannot pay for.
  const Case cases[] = {
      {0, {}, -1},      {1, first(1), -1}, {2, first(2), -1},   {3, first(3), -1},
      {4, first(4), 0}, {5, first(4), 1},  {100, first(4), 96},
  };
  TempFolder tree;
  Make(tree, {"A/B/C/1.mp3", "Skip/D/1.mp3", "Marked/.nomedia", "Marked/E/1.mp3", "1.mp3"});
  BuildSettings build;
  build.exclude = {"Skip"};
  for (const Case& c : cases) {
    for (const unsigned workers : {0u, 4u}) {
      const std::string context = std::to_string(c.budget) + ", " + std::to_string(workers) + " workers";
      const Outcome outcome = WalkTree(tree, workers, {}, c.budget, build);
      EXPECT_EQ(outcome.visited, c.visited) << context;
      EXPECT_EQ(outcome.budget, c.left) << context;
      EXPECT_EQ(outcome.finished.size(), c.visited.size()) << context;
      std::vector<std::string> leftOut = outcome.leftOut;
      std::sort(leftOut.begin(), leftOut.end());
      const std::vector<std::string> saidLeftOut =
          c.visited.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Marked/", "Skip/"};
      EXPECT_EQ(leftOut, saidLeftOut) << context;
      // What the user left out is never listed; a marked folder is listed
      // to find its mark, and nothing below it is.
      EXPECT_EQ(outcome.listed.count("Skip/"), 0u) << context;
      EXPECT_EQ(outcome.listed.count("Marked/E/"), 0u) << context;
    }
  }
}

// A walk that brings part of a tree up to date: from `start`, into the
// subfolders `descend` names; the others are kept as the caller knows them,
// never listed.
TEST(Walk, FromBelowTheRootEntersOnlyWhatItIsToldAndKeepsTheRest) {
  struct Case {
    std::string start;
    std::set<std::string> notEntered;   // what `descend` answers false for
    std::vector<std::string> finished;  // sorted; `start` is finished last
    std::map<std::string, std::set<std::string>> kept;
    std::multiset<std::string> listed;
  };
  const Case cases[] = {
      {"",
       {"Artist/Album2/", "Other/"},
       {"", "Artist/", "Artist/Album1/", "Artist/Album1/CD1/", "Artist/Live/", "Artist/日本/"},
       {{"", {"Other"}}, {"Artist/", {"Album2"}}},
       {"", "Artist/", "Artist/Album1/", "Artist/Album1/CD1/", "Artist/Live/", "Artist/日本/"}},
      {"Artist/",
       {"Artist/Album2/", "Artist/Live/"},
       {"Artist/", "Artist/Album1/", "Artist/Album1/CD1/", "Artist/日本/"},
       {{"Artist/", {"Album2", "Live"}}},
       {"Artist/", "Artist/Album1/", "Artist/Album1/CD1/", "Artist/日本/"}},
      {"Artist/",
       {"Artist/Album1/CD1/"},
       {"Artist/", "Artist/Album1/", "Artist/Album2/", "Artist/Album2/Deep/", "Artist/Live/", "Artist/日本/"},
       {{"Artist/Album1/", {"CD1"}}},
       {"Artist/", "Artist/Album1/", "Artist/Album2/", "Artist/Album2/Deep/", "Artist/Live/", "Artist/日本/"}},
      {"Artist/",
       {"Artist/Album1/", "Artist/Album2/", "Artist/Live/", "Artist/日本/"},
       {"Artist/"},
       {{"Artist/", {"Album1", "Album2", "Live", "日本"}}},
       {"Artist/"}},
      {"Artist/Album2/", {}, {"Artist/Album2/", "Artist/Album2/Deep/"}, {}, {"Artist/Album2/", "Artist/Album2/Deep/"}},
  };
  TempFolder tree;
  Make(tree,
       {"Artist/Album1/1.mp3", "Artist/Album1/CD1/1.mp3", "Artist/Album2/1.mp3", "Artist/Album2/Deep/1.mp3",
        "Artist/Live/1.mp3", "Artist/日本/1.mp3", "Artist/.cache/1.mp3", "Artist/cover.jpg", "Other/1.mp3", "1.mp3"});
  for (const Case& c : cases) {
    for (const unsigned workers : {0u, 1u, 4u}) {
      const std::string context = "from '" + c.start + "', " + std::to_string(workers) + " workers";
      std::mutex mutex;
      std::set<std::string> asked;
      Walk::Settings settings;
      settings.start = c.start;
      settings.above = Above(tree, c.start);
      settings.descend = [&](std::string_view below) {
        const std::lock_guard lock(mutex);
        asked.emplace(below);
        return !c.notEntered.contains(std::string(below));
      };
      const Outcome outcome = WalkTree(tree, workers, settings);
      ASSERT_FALSE(outcome.finished.empty()) << context;
      EXPECT_EQ(outcome.finished.back().below, c.start) << context;
      std::vector<std::string> finished = FinishedBelow(outcome);
      std::sort(finished.begin(), finished.end());
      EXPECT_EQ(finished, c.finished) << context;
      EXPECT_EQ(outcome.listed, c.listed) << context;
      std::map<std::string, std::set<std::string>> kept;
      for (const Finished& done : outcome.finished) {
        const std::string where = context + ": " + done.below;
        EXPECT_TRUE(done.inListingOrder) << where;
        if (!done.kept.empty()) kept[done.below].insert(done.kept.begin(), done.kept.end());
        // Between them, every subfolder the walk may enter.
        std::set<std::string> both(done.visited.begin(), done.visited.end());
        both.insert(done.kept.begin(), done.kept.end());
        EXPECT_EQ(both.size(), done.visited.size() + done.kept.size()) << where;
        EXPECT_EQ(both, done.admitted) << where;
        // `descend` is asked of every one of them.
        for (const std::string& name : done.admitted) EXPECT_TRUE(asked.contains(done.below + name + "/")) << where;
      }
      EXPECT_EQ(kept, c.kept) << context;
      // Never a folder above the start, nor one kept, asked or visited.
      for (const std::string& below : asked) EXPECT_TRUE(below.starts_with(c.start)) << context << ": " << below;
      EXPECT_EQ(outcome.visited.size(), c.finished.size()) << context;
    }
  }
}

}  // namespace
}  // namespace rivulist
