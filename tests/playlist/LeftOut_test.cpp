// Folders left out of the walk: those that hold `.nomedia` and those the
// user excludes by a pattern, with everything below them, on one thread and
// on many.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "playlist/Builder.h"
#include "playlist/PathRules.h"
#include "tests/ForwardingFileSystem.h"
#include "tests/LabelledBuild.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// 日本, in every real-disk fixture.
const std::string kCjk = "\u65E5\u672C";

// The last part of the root's path is the label the root's own playlist carries. It differs from
// tree to tree, so the tests add it to their expected labels at run time.
std::string RootName(const TempFolder& tree) { return tree.path().filename().string(); }

// The real disk, keeping the path below the root of every folder listed.
class ListingsKept final : public testing::ForwardingFileSystem {
 public:
  explicit ListingsKept(std::string root) : root_(std::move(root)) {}
  // Records the folder before passing the call on, so a listing that fails is kept as well.
  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    {
      // The lock is held for the record only and released before the real listing, so the listings
      // of many jobs can still overlap.
      const std::lock_guard<std::mutex> lock(mutex_);
      // The root is passed with its closing slash, so `<root>Voice/` is kept as `Voice/` and the
      // root itself as an empty string. A path shorter than the root would make substr throw.
      listed_.insert(folder.substr(root_.size()));
    }
    return ForwardingFileSystem::ListFolder(folder, listing);
  }
  std::set<std::string> listed() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return listed_;
  }

 private:
  const std::string root_;
  mutable std::mutex mutex_;
  std::set<std::string> listed_;
};

// What the walk said of its folders, below the root.
class Heard final : public BuildObserver {
 public:
  explicit Heard(std::string root) : root_(std::move(root)) {}
  // Neither method takes a lock, unlike the file systems in this file, so the calls must come one
  // at a time even when 16 jobs walk.
  void FolderVisited(const std::string& folder) override { visited.push_back(folder.substr(root_.size())); }
  void FolderLeftOut(const std::string& folder) override { leftOut.insert(folder.substr(root_.size())); }
  // A vector and not a set, so that a folder visited twice counts twice when Build compares the
  // number of visits with the budget spent.
  std::vector<std::string> visited;
  std::set<std::string> leftOut;

 private:
  const std::string root_;
};

// What one run leaves behind, copied out of the file system and observer that live only inside
// Build. Entries of `leftOut` and `listed` end in a slash, as the walk names folders; `labels`
// have none.
struct Walked {
  std::set<std::string> labels;  // the order of siblings is the system's
  std::set<std::string> leftOut;
  std::set<std::string> listed;
  std::size_t visited = 0;
  FolderBudget budgetLeft = 0;
};

// Runs one build over the real disk and gathers its traces for comparison. The budget is a copy
// local to the call, and the default of 1000 is more than any tree in these tests needs, so only a
// test that passes its own can run short.
Walked Build(const TempFolder& tree, const BuildSettings& settings, FolderBudget budget = 1000) {
  ListingsKept fileSystem(tree.root());
  Heard heard(tree.root());
  LogList log;
  // The build counts `budget` itself down, so the starting value is kept to work out what was
  // spent.
  const FolderBudget start = budget;
  testing::BuildLabelled(fileSystem, log, tree.root(), budget, settings, &heard);
  // The root comes last, whatever else is left out.
  if (!log.empty()) {
    EXPECT_EQ(log.back(), RootName(tree));
  }
  // Holds for each run made through here: a folder left out must neither be reported as visited
  // nor cost a unit.
  EXPECT_EQ(static_cast<std::size_t>(start - budget), heard.visited.size()) << "one unit for each folder visited";
  return {{log.begin(), log.end()}, heard.leftOut, fileSystem.listed(), heard.visited.size(), budget};
}

// Artist/Album/CD1, Voice/Memos and tracks at every level.
void MakeLibrary(const TempFolder& tree) {
  // A track directly in the root gives the root a playlist, and so a label, in each case.
  tree.File("top.mp3");
  // `Artist` itself holds no track, only its subfolder does. It is visited but gets no playlist,
  // which is why no expected set of labels names it.
  tree.File("Artist/Album/1.mp3");
  tree.File("Artist/Album/CD1/1.mp3");
  tree.File("Voice/1.mp3");
  tree.File("Voice/Memos/1.mp3");
  tree.File(kCjk + "/1.mp3");
}

// Each case runs on one job and on 16, and checks three things: which playlists were built, which
// folders were reported as left out, and that nothing below those was even listed.
TEST(LeftOut, AFolderThatHoldsNoMediaIsNotVisitedNorAnythingBelowIt) {
  struct Case {
    const char* name;
    std::vector<const char*> files;    // marks as files
    std::vector<const char*> folders;  // marks as folders
    bool noIgnore;
    std::set<std::string> labels;  // but the root's, which is always there
    // Only the topmost folder is expected here. With a mark in `Voice/`, the walk never reaches
    // `Voice/Memos/`, so that one is not reported on its own.
    std::set<std::string> leftOut;
  };
  const std::set<std::string> all = {"Artist/Album", "Artist/Album/CD1", "Voice", "Voice/Memos", kCjk};
  const Case cases[] = {
      {"none", {}, {}, false, all, {}},
      {"a file in a subfolder", {"Voice/.nomedia"}, {}, false, {"Artist/Album", "Artist/Album/CD1", kCjk}, {"Voice/"}},
      {"a folder in a subfolder",
       {},
       {"Artist/Album/.nomedia"},
       false,
       {"Voice", "Voice/Memos", kCjk},
       {"Artist/Album/"}},
      {"deeper down",
       {"Artist/Album/CD1/.nomedia"},
       {},
       false,
       {"Artist/Album", "Voice", "Voice/Memos", kCjk},
       {"Artist/Album/CD1/"}},
      {"in a folder with no tracks", {"Artist/.nomedia"}, {}, false, {"Voice", "Voice/Memos", kCjk}, {"Artist/"}},
      {"in the root, which is walked all the same", {".nomedia"}, {}, false, all, {}},
      {"in the root and a subfolder",
       {".nomedia", "Voice/Memos/.nomedia"},
       {},
       false,
       {"Artist/Album", "Artist/Album/CD1", "Voice", kCjk},
       {"Voice/Memos/"}},
      {"with --no-ignore", {"Voice/.nomedia", "Artist/Album/.nomedia"}, {}, true, all, {}},
      {"in another case, a name like any other here", {"Voice/.NoMedia", "Artist/.nomedia.txt"}, {}, false, all, {}},
  };
  for (const Case& c : cases) {
    for (const unsigned jobs : {1u, 16u}) {
      // A new tree for each run, so that no file left by the run before can satisfy or spoil the
      // checks.
      TempFolder tree;
      MakeLibrary(tree);
      for (const char* file : c.files) tree.File(file);
      // The track inside makes the mark a real folder. It would also give the mark a playlist if
      // the walk went into it, which the comparison of labels would show.
      for (const char* folder : c.folders) tree.File(std::string(folder) + "/inner.mp3");
      BuildSettings settings;
      settings.jobs = jobs;
      settings.honourNoMedia = !c.noIgnore;
      const Walked run = Build(tree, settings);
      std::set<std::string> labels = c.labels;
      labels.insert(RootName(tree));
      const std::string context = std::string(c.name) + ", " + std::to_string(jobs) + " jobs";
      EXPECT_EQ(run.labels, labels) << context;
      EXPECT_EQ(run.leftOut, c.leftOut) << context;
      for (const std::string& folder : c.leftOut) {
        // Cuts the closing slash, so `Voice/` is looked for as `Voice.m3u8`.
        EXPECT_FALSE(tree.Exists(folder.substr(0, folder.size() - 1) + ".m3u8"));
        for (const std::string& listed : run.listed) {
          // The marked folder itself may be listed, since its listing is what shows the mark.
          // Anything longer that starts with it, such as `Voice/Memos/` under `Voice/`, may not.
          EXPECT_FALSE(listed.starts_with(folder) && listed != folder) << context << ": " << listed << " was listed";
        }
      }
    }
  }
}

// The real disk as a folder that ignores case shows it (a FAT or exFAT
// stick on Linux): a path is found whatever the case of the ASCII letters
// of its last name. Keeps what was looked for, below the root.
class CaseIgnoringDisk final : public testing::ForwardingFileSystem {
 public:
  CaseIgnoringDisk(std::string root, bool ignoresCase) : root_(std::move(root)), ignoresCase_(ignoresCase) {}
  // Tries the exact name first, which answers alike on both kinds of folder. Only then, and only
  // when ignoring case, does it compare the last name with each entry beside it, so a question for
  // `Voice/.nomedia` finds `Voice/.NOMEDIA`.
  bool Exists(const std::string& path) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // Kept before the answer is known, so questions answered with no are seen too.
      looks_.insert(path.substr(root_.size()));
    }
    if (ForwardingFileSystem::Exists(path)) return true;
    if (!ignoresCase_) return false;
    const fs::path whole(path);
    std::error_code error;
    // With the error code given, a parent that cannot be opened yields no entries instead of
    // throwing, and the answer is no.
    for (const auto& entry : fs::directory_iterator(whole.parent_path(), error)) {
      if (AsciiLower(entry.path().filename().string()) == AsciiLower(whole.filename().string())) return true;
    }
    return false;
  }
  std::set<std::string> looks() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return looks_;
  }

 private:
  const std::string root_;
  const bool ignoresCase_;
  mutable std::mutex mutex_;
  std::set<std::string> looks_;
};

// One stick, one result on either system: where the folder ignores case,
// `.NOMEDIA` is the mark, as the Windows program finds it; where it keeps
// case, only `.nomedia` is. The folder is asked only where such a name is.
TEST(LeftOut, AMarkInAnotherCaseCountsWhereTheFolderIgnoresCase) {
  struct Case {
    const char* what;
    std::vector<const char*> files;    // marks as files
    std::vector<const char*> folders;  // marks as folders
    bool ignoresCase;
    bool noIgnore;
    std::set<std::string> leftOut;
    // Compared as a whole, so a needless question fails the test as much as a missing one. It is
    // empty where the listing alone decides: the exact mark is there, no name equals it when
    // lowered, the folder is the root, or marks are not honoured.
    std::set<std::string> looks;  // what the folder was asked for
  };
  // A named string because the cases keep only a pointer into it; a temporary would be gone before
  // the loop reads it.
  const std::string cjkMark = kCjk + "/.NoMedia";
  const Case cases[] = {
      {"capitals, ignoring case", {"Voice/.NOMEDIA"}, {}, true, false, {"Voice/"}, {"Voice/.nomedia"}},
      {"mixed, ignoring case",
       {cjkMark.c_str()},
       {"Artist/Album/.noMEDIA"},
       true,
       false,
       {kCjk + "/", "Artist/Album/"},
       {kCjk + "/.nomedia", "Artist/Album/.nomedia"}},
      {"capitals, keeping case", {"Voice/.NOMEDIA"}, {}, false, false, {}, {"Voice/.nomedia"}},
      {"the mark itself, ignoring case", {"Voice/.nomedia"}, {}, true, false, {"Voice/"}, {}},
      {"the mark itself, keeping case", {"Voice/.nomedia"}, {}, false, false, {"Voice/"}, {}},
      {"both, keeping case", {"Voice/.nomedia", "Voice/.NOMEDIA"}, {}, false, false, {"Voice/"}, {}},
      {"names like it, ignoring case",
       {"Voice/.NOMEDIA.txt", "Artist/NOMEDIA", "Artist/.nomedi"},
       {},
       true,
       false,
       {},
       {}},
      {"in the root, which is walked all the same", {".NOMEDIA"}, {}, true, false, {}, {}},
      {"with --no-ignore", {"Voice/.NOMEDIA"}, {}, true, true, {}, {}},
  };
  for (const Case& c : cases) {
    for (const unsigned jobs : {1u, 16u}) {
      TempFolder tree;
      MakeLibrary(tree);
      for (const char* file : c.files) tree.File(file);
      for (const char* folder : c.folders) tree.File(std::string(folder) + "/inner.mp3");
      // Build always uses ListingsKept, so this test wires up the run itself to put its own disk
      // underneath.
      CaseIgnoringDisk disk(tree.root(), c.ignoresCase);
      Heard heard(tree.root());
      LogList log;
      FolderBudget budget = 1000;
      BuildSettings settings;
      settings.jobs = jobs;
      settings.honourNoMedia = !c.noIgnore;
      testing::BuildLabelled(disk, log, tree.root(), budget, settings, &heard);
      const std::string context = std::string(c.what) + ", " + std::to_string(jobs) + " jobs";
      EXPECT_EQ(heard.leftOut, c.leftOut) << context;
      EXPECT_EQ(disk.looks(), c.looks) << context;
      for (const std::string& folder : c.leftOut) {
        EXPECT_FALSE(tree.Exists(folder.substr(0, folder.size() - 1) + ".m3u8")) << context;
      }
    }
  }
}

// Unlike a mark, a pattern is decided by the path alone, so here the folder left out must not be
// listed either.
TEST(LeftOut, AFolderWhosePathMatchesAnExcludedGlobIsNotVisitedNorListed) {
  struct Case {
    std::vector<std::string> exclude;
    std::set<std::string> leftOut;  // also every folder missing from the playlists below
  };
  const Case cases[] = {
      {{"Podcasts"}, {"Podcasts/", "Radio/Podcasts/"}},
      {{"Podcasts/"}, {"Podcasts/", "Radio/Podcasts/"}},
      {{"Radio/Podcasts"}, {"Radio/Podcasts/"}},
      {{"/Podcasts"}, {"Podcasts/"}},
      {{"Artist/Live*"}, {"Artist/Live/", "Artist/Live 1999/"}},
      {{"CD?"}, {"Box/CD1/", "Box/CD2/"}},
      {{"**/Demos"}, {"Demos/", "Artist/Studio/Demos/"}},
      {{"Artist/**"}, {"Artist/Live/", "Artist/Live 1999/", "Artist/Studio/"}},
      {{"Podcasts", "Box", "**/Demos"}, {"Podcasts/", "Radio/Podcasts/", "Box/", "Demos/", "Artist/Studio/Demos/"}},
      {{"\xFF\xFE*"}, {"\xFF\xFE-bytes/"}},
      {{"\u65E5*"}, {kCjk + "/"}},
      {{"podcasts", "nothing/here"}, {}},
  };
  // Each of these gets a track and so a label unless it is left out. `Artist/` is missing because
  // it holds only folders. One name is not valid UTF-8, so paths must pass through as plain bytes.
  const std::vector<std::string> folders = {"Podcasts/",
                                            "Radio/",
                                            "Radio/Podcasts/",
                                            "Artist/Live/",
                                            "Artist/Live 1999/",
                                            "Artist/Studio/",
                                            "Artist/Studio/Demos/",
                                            "Demos/",
                                            "Box/",
                                            "Box/CD1/",
                                            "Box/CD2/",
                                            "Box/CD10/",
                                            "\xFF\xFE-bytes/",
                                            kCjk + "/"};
  for (const Case& c : cases) {
    for (const unsigned jobs : {1u, 16u}) {
      TempFolder tree;
      tree.File("top.mp3");
      for (const std::string& folder : folders) tree.File(folder + "1.mp3");
      BuildSettings settings;
      settings.jobs = jobs;
      settings.exclude = c.exclude;
      const Walked run = Build(tree, settings);
      std::string context = std::to_string(jobs) + " jobs, excluding";
      for (const std::string& glob : c.exclude) context += " '" + glob + "'";
      std::set<std::string> labels = {RootName(tree)};
      for (const std::string& folder : folders) {
        // The closing slash keeps the prefix test to whole names: `Box/CD1/` covers what lies
        // below it but not `Box/CD10/`, and `Artist/Live/` does not cover `Artist/Live 1999/`.
        const bool out = std::any_of(c.leftOut.begin(), c.leftOut.end(),
                                     [&](const std::string& left) { return folder.starts_with(left); });
        if (!out) labels.insert(folder.substr(0, folder.size() - 1));
        if (out) {
          EXPECT_EQ(run.listed.count(folder), 0u) << context << ": " << folder << " was listed";
        }
      }
      EXPECT_EQ(run.labels, labels) << context;
      EXPECT_EQ(run.leftOut, c.leftOut) << context;
    }
  }
}

// The root is walked whatever the pattern says about its name, while a folder of the same name
// inside `Album` is judged like any other.
TEST(LeftOut, AGlobThatMatchesTheRootsOwnNameLeavesOnlyItsNamesakesBelowOut) {
  TempFolder tree;
  const std::string name = RootName(tree);
  tree.File("a.mp3");
  tree.File("Album/b.mp3");
  tree.File("Album/" + name + "/c.mp3");
  struct Case {
    std::string glob;
    bool namesakeOut;
  };
  // The last pattern is tied to the top level. The namesake lies one level further down, in
  // `Album`, so it stays.
  const Case cases[] = {{name, true}, {"**/" + name + "/", true}, {name.substr(0, 3) + "*", true}, {"/" + name, false}};
  for (const Case& c : cases) {
    BuildSettings settings;
    settings.exclude = {c.glob};
    const Walked run = Build(tree, settings);
    // The namesake then joins exactly one of the two sets, as a folder with its closing slash when
    // left out, or as a label without it when kept.
    std::set<std::string> labels = {"Album", name};
    std::set<std::string> leftOut;
    (c.namesakeOut ? leftOut : labels).insert("Album/" + name + (c.namesakeOut ? "/" : ""));
    EXPECT_EQ(run.labels, labels) << c.glob;
    EXPECT_EQ(run.leftOut, leftOut) << c.glob;
  }
}

TEST(LeftOut, FoldersLeftOutTakeNoUnitOfTheBudget) {
  for (const unsigned jobs : {1u, 16u}) {
    TempFolder tree;
    tree.File("a.mp3");
    tree.File("Excluded/b.mp3");
    tree.File("Marked/.nomedia");
    tree.File("Marked/c.mp3");
    tree.File("Kept/d.mp3");
    // `More` holds no track, so it costs a unit of the budget without adding a label.
    tree.File("More/Kept/e.mp3");
    BuildSettings settings;
    settings.jobs = jobs;
    settings.exclude = {"Excluded"};
    // Four folders are visited: the root, Kept, More and More/Kept. The two
    // left out would spend the budget before the last of them.
    const Walked run = Build(tree, settings, 4);
    const std::set<std::string> labels = {"Kept", "More/Kept", RootName(tree)};
    EXPECT_EQ(run.labels, labels) << jobs << " jobs";
    // Nothing left over, together with the label of `More/Kept`, shows that the four units went to
    // the four folders kept.
    EXPECT_EQ(run.budgetLeft, 0) << jobs << " jobs";
    EXPECT_EQ(run.leftOut, (std::set<std::string>{"Excluded/", "Marked/"})) << jobs << " jobs";
  }
}

}  // namespace
}  // namespace rivulist
