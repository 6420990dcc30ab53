#include "playlist/Run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/TempFolder.h"

namespace rivulist {
namespace {

using testing::TempFolder;

TEST(RunAction, BuildsEveryFolderArgumentUnderOneLog) {
  TempFolder first, second;
  first.File("Album/a.mp3");
  first.File("x.mp3");
  second.File("b.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  const std::string firstName = first.path().filename().string();
  const std::string secondName = second.path().filename().string();
  const std::vector<std::string> paths = {first.str(), first.root() + "x.mp3", first.root() + "missing", second.root(),
                                          first.root()};
  LabelLog log;
  RunAction(*fileSystem, paths, {}, &log);
  EXPECT_EQ(log.labels(), (LogList{"Album", firstName, secondName, "Album", firstName}));
  EXPECT_EQ(second.Read(secondName + ".m3u8"),
            "\xEF\xBB\xBF"
            "b.mp3\r\n");
}

TEST(RunAction, OnlyFilesAndMissingPathsWriteNothing) {
  TempFolder tree;
  tree.File("a.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  LabelLog log;
  RunAction(*fileSystem, {tree.root() + "a.mp3", tree.root() + "none", ""}, {}, &log);
  EXPECT_TRUE(log.labels().empty());
  EXPECT_TRUE(tree.Playlists().empty());
}

TEST(WhyNoFolder, SaysWhatAnArgumentIsInstead) {
  TempFolder tree;
  tree.File("song.mp3");
  tree.Folder("日本/Älbum");
  std::filesystem::create_symlink(tree.path() / "gone", tree.path() / "dangling");
  std::filesystem::create_symlink(tree.path() / "日本", tree.path() / "linked");
  std::filesystem::create_symlink(tree.path() / "song.mp3", tree.path() / "to-song");
  struct Case {
    std::string path;
    std::string why;
  };
  const Case cases[] = {
      {tree.str(), ""},
      {tree.root() + "日本/Älbum/", ""},
      {tree.root() + "linked", ""},
      {tree.root() + "Muisc", "No such file or directory"},
      {tree.root() + "Muisc/deeper", "No such file or directory"},
      {"", "No such file or directory"},
      {tree.root() + "dangling", "No such file or directory"},
      {tree.root() + "song.mp3", "Not a folder"},
      {tree.root() + "to-song", "Not a folder"},
      {tree.root() + "song.mp3/inside", "No such file or directory"},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) EXPECT_EQ(WhyNoFolder(*fileSystem, c.path), c.why) << c.path;
}

// Hears what an action says and which folders it visits; stops the action
// at the first removal when asked to.
class Hearing final : public BuildObserver {
 public:
  explicit Hearing(std::atomic<bool>* stopAtRemoval = nullptr) : stopAtRemoval_(stopAtRemoval) {}
  void FolderVisited(const std::string& folder) override { visited.push_back(folder); }
  void PlaylistDone(const std::string& label, const std::string&, WriteOutcome outcome, const std::string&) override {
    done.push_back(label + (outcome == WriteOutcome::Created ? " new" : " other"));
  }
  void PlaylistRemoved(const std::string& name) override {
    removed.push_back(name);
    if (stopAtRemoval_ != nullptr) *stopAtRemoval_ = true;
  }
  void Said(const std::string& message) override { said.push_back(message); }

  std::vector<std::string> visited, done, removed, said;

 private:
  std::atomic<bool>* const stopAtRemoval_;
};

// A playlist of ours whose one track is gone.
void PlantStale(const TempFolder& tree, const std::string& playlist, const std::string& line) {
  tree.File(playlist, line + "\r\n");
}

TEST(RunAction, AStopEndsPruningAtTheNextRemoval) {
  TempFolder tree;
  tree.File("Music/Keep/1.mp3");
  for (int n = 0; n < 20; ++n) PlantStale(tree, "Music/Gone " + std::to_string(n) + ".m3u8", "Gone/x.mp3");
  std::atomic<bool> stop = false;
  RunOptions options;
  options.prune = true;
  options.settings.stop = &stop;
  Hearing hearing(&stop);
  const auto fileSystem = MakeNativeFileSystem();
  EXPECT_THROW(RunAction(*fileSystem, {tree.root() + "Music"}, options, &hearing), RunStopped);
  EXPECT_EQ(hearing.removed.size(), 1u);
  int left = 0;
  for (int n = 0; n < 20; ++n) left += tree.Exists("Music/Gone " + std::to_string(n) + ".m3u8") ? 1 : 0;
  EXPECT_EQ(left, 19);
}

// A share that is not mounted leaves an empty folder behind, where every
// playlist of the library looks stale.
TEST(RunAction, ARootWithoutAnyTrackPrunesNothingAndSaysSo) {
  for (const bool into : {false, true}) {
    SCOPED_TRACE(into ? "into another folder" : "into the root");
    TempFolder tree;
    tree.Folder("Share");
    tree.Folder("Lists");
    const std::string lists = into ? "Lists/" : "Share/";
    PlantStale(tree, lists + "Album.m3u8", into ? "../Share/Album/1.mp3" : "Album/1.mp3");
    RunOptions options;
    options.prune = true;
    if (into) options.into = tree.root() + "Lists";
    Hearing hearing;
    const auto fileSystem = MakeNativeFileSystem();
    EXPECT_EQ(RunAction(*fileSystem, {tree.root() + "Share"}, options, &hearing).status, 0);
    EXPECT_TRUE(tree.Exists(lists + "Album.m3u8"));
    EXPECT_EQ(hearing.said, std::vector<std::string>{"no track found in '" + tree.root() + "Share': nothing pruned"});
  }
}

// The folder to write into is judged by what it is, not by how it was
// spelled: inside the tree it is never walked, and it is made, with the
// folders above it, only when there is something to build.
TEST(RunAction, TheFolderToWriteIntoIsFoundMadeAndLeftOutAsTheFolderItIs) {
  TempFolder tree;
  tree.File("M/A/1.mp3");
  tree.File("M/PL/Old.m3u8", "A/1.mp3\r\n");
  std::filesystem::create_symlink(tree.path() / "M", tree.path() / "linked");
  const auto fileSystem = MakeNativeFileSystem();
  struct Case {
    std::string into, root;
  };
  const Case cases[] = {
      {tree.root() + "M/PL", tree.root() + "M"},
      {tree.root() + "linked/PL", tree.root() + "M"},
      {tree.root() + "M/PL", tree.root() + "linked"},
      {tree.root() + "M/A/../PL", tree.root() + "M/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.into + " for " + c.root);
    RunOptions options;
    options.into = c.into;
    Hearing hearing;
    EXPECT_EQ(RunAction(*fileSystem, {c.root}, options, &hearing).status, 0);
    for (const std::string& folder : hearing.visited) EXPECT_EQ(folder.find("PL"), std::string::npos) << folder;
    EXPECT_EQ(tree.Read("M/PL/A.m3u8"), "\xEF\xBB\xBF../A/1.mp3\r\n");
  }

  RunOptions deep;
  deep.into = tree.root() + "New/Lists/Deep";
  Hearing missingRoot;
  EXPECT_EQ(RunAction(*fileSystem, {tree.root() + "Muisc"}, deep, &missingRoot).status, 1);
  EXPECT_FALSE(tree.Exists("New")) << "made though nothing was built";
  deep.settings.dryRun = true;
  Hearing dry;
  EXPECT_EQ(RunAction(*fileSystem, {tree.root() + "M"}, deep, &dry).status, 0);
  EXPECT_EQ(dry.done, std::vector<std::string>{"A new"});
  EXPECT_FALSE(tree.Exists("New")) << "a dry run made it";
  deep.settings.dryRun = false;
  Hearing made;
  EXPECT_EQ(RunAction(*fileSystem, {tree.root() + "M"}, deep, &made).status, 0);
  EXPECT_EQ(made.done, dry.done);
  EXPECT_EQ(tree.Read("New/Lists/Deep/A.m3u8"), "\xEF\xBB\xBF../../../M/A/1.mp3\r\n");
}

TEST(RunAction, AFolderToWriteIntoThatCannotBeOneIsSaidInTheSystemsWords) {
  TempFolder tree;
  tree.File("Music/A/1.mp3");
  tree.File("file.txt");
  tree.Folder("Line\nBreak/A");
  tree.File("Line\nBreak/A/1.mp3");
  std::filesystem::create_symlink(tree.path() / "loop", tree.path() / "loop");
  struct Case {
    std::string into, root, said;
  };
  const Case cases[] = {
      {"file.txt", "Music", "'" + tree.root() + "file.txt': Not a folder"},
      {"file.txt/Lists", "Music", "'" + tree.root() + "file.txt/Lists': Not a folder"},
      {"loop", "Music", "'" + tree.root() + "loop': Too many levels of symbolic links"},
      {"Lists", "Line\nBreak",
       "'" + tree.root() + "Line\nBreak': the way to it from '" + tree.root() +
           "Lists' holds a line break, which no playlist line can hold"},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.into);
    RunOptions options;
    options.into = tree.root() + c.into;
    Hearing hearing;
    const RunOutcome outcome = RunAction(*fileSystem, {tree.root() + c.root}, options, &hearing);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(hearing.said, std::vector<std::string>{c.said});
    EXPECT_TRUE(hearing.done.empty());
    EXPECT_FALSE(tree.Exists("Lists"));
  }
}

// The later root's playlist is the one a shared file keeps; the user is told
// once for each pair of roots, not once for each file.
TEST(RunAction, RootsWhosePlaylistsMeetInOneFileAreSaidOnce) {
  TempFolder tree;
  for (const char* track :
       {"One/Live/1.mp3", "One/Best/1.mp3", "Two/Live/2.mp3", "Two/Best/2.mp3", "Three/Solo/3.mp3"}) {
    tree.File(track);
  }
  RunOptions options;
  options.into = tree.root() + "Lists";
  Hearing hearing;
  const auto fileSystem = MakeNativeFileSystem();
  const std::vector<std::string> roots = {tree.root() + "One", tree.root() + "Two", tree.root() + "Three",
                                          tree.root() + "Two"};
  EXPECT_EQ(RunAction(*fileSystem, roots, options, &hearing).status, 0);
  ASSERT_EQ(hearing.said.size(), 1u);
  const std::string said = hearing.said.front();
  EXPECT_TRUE(said.find("' holds the playlists of both '" + tree.root() + "One' and '" + tree.root() +
                        "Two': the later one is kept") != std::string::npos)
      << said;
  EXPECT_EQ(tree.Read("Lists/Live.m3u8"), "\xEF\xBB\xBF../Two/Live/2.mp3\r\n");
}

}  // namespace
}  // namespace rivulist
