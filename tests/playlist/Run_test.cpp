/*
 * Runs whole build actions on real temporary folder trees and checks what they leave on disk, what
 * they report and what they return. Each test plants tracks, playlists and links, passes root
 * folders and options to RunAction, then compares file bytes and the reports an observer
 * collected. The observer is also a way in: it can raise the stop flag in the middle of a run.
 * Where one test runs several actions on the same tree, their order matters, because a later run
 * meets the files an earlier one made.
 */
#include "playlist/Run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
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
  // The same folder is named twice, once by str() and once by root(), with a file, a missing path
  // and another folder between them.
  const std::vector<std::string> paths = {first.str(), first.root() + "x.mp3", first.root() + "missing", second.root(),
                                          first.root()};
  LabelLog log;
  RunAction(*fileSystem, paths, {}, &log);
  // Labels come in argument order, and within a root the subfolder comes before the root itself.
  // The folder named twice is built twice, while the file and the missing path add no label.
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
  // The empty string is an argument like the others here: it must not be taken for the current
  // folder.
  RunAction(*fileSystem, {tree.root() + "a.mp3", tree.root() + "none", ""}, {}, &log);
  EXPECT_TRUE(log.labels().empty());
  EXPECT_TRUE(tree.Playlists().empty());
}

TEST(WhyNoFolder, SaysWhatAnArgumentIsInstead) {
  TempFolder tree;
  tree.File("song.mp3");
  tree.Folder("日本/Älbum");
  // create_symlink takes the target first and the link second, so "dangling" points at "gone",
  // which is never made.
  std::filesystem::create_symlink(tree.path() / "gone", tree.path() / "dangling");
  std::filesystem::create_symlink(tree.path() / "日本", tree.path() / "linked");
  std::filesystem::create_symlink(tree.path() / "song.mp3", tree.path() / "to-song");
  struct Case {
    std::string path;
    std::string why;
  };
  // An empty answer means the path is a folder. Links are judged by what they lead to, so "linked"
  // passes, "to-song" is "Not a folder" and "dangling" is missing. A path below a file,
  // "song.mp3/inside", counts as missing and not as "Not a folder".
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
  // The flag is borrowed, so it must outlive the observer; with null the observer only listens.
  explicit Hearing(std::atomic<bool>* stopAtRemoval = nullptr) : stopAtRemoval_(stopAtRemoval) {}
  void FolderVisited(const std::string& folder) override { visited.push_back(folder); }
  // Joins the label and one word for the outcome, such as "A new", which the tests compare whole
  // or split at the space. An outcome other than the three named ones reads as " failed".
  void PlaylistDone(const std::string& label, const std::string&, WriteOutcome outcome, const std::string&) override {
    const char* word = outcome == WriteOutcome::Created     ? " new"
                       : outcome == WriteOutcome::Replaced  ? " changed"
                       : outcome == WriteOutcome::Unchanged ? " unchanged"
                                                            : " failed";
    done.push_back(label + word);
    // Counts reports of new and changed files, not writes on the disk: a dry run reports "new" as
    // well and would be counted here.
    if (outcome == WriteOutcome::Created || outcome == WriteOutcome::Replaced) ++written;
  }
  void PlaylistRemoved(const std::string& name) override {
    removed.push_back(name);
    // Set inside the callback, so the flag is already up when the action goes on after this
    // removal.
    if (stopAtRemoval_ != nullptr) *stopAtRemoval_ = true;
  }
  void Said(const std::string& message) override { said.push_back(message); }

  std::vector<std::string> visited, done, removed, said;
  std::size_t written = 0;

 private:
  std::atomic<bool>* const stopAtRemoval_;
};

// A playlist of ours whose one track is gone.
void PlantStale(const TempFolder& tree, const std::string& playlist, const std::string& line) {
  // Only writes the playlist, without a byte order mark. It is stale only as long as the caller
  // makes no track at the path the line names.
  tree.File(playlist, line + "\r\n");
}

TEST(RunAction, AStopEndsPruningAtTheNextRemoval) {
  TempFolder tree;
  tree.File("Music/Keep/1.mp3");
  for (int n = 0; n < 20; ++n) PlantStale(tree, "Music/Gone " + std::to_string(n) + ".m3u8", "Gone/x.mp3");
  std::atomic<bool> stop = false;
  RunOptions options;
  options.prune = true;
  // The observer below holds the same flag, so the first removal it hears of is what stops the
  // run.
  options.settings.stop = &stop;
  Hearing hearing(&stop);
  const auto fileSystem = MakeNativeFileSystem();
  EXPECT_THROW(RunAction(*fileSystem, {tree.root() + "Music"}, options, &hearing), RunStopped);
  EXPECT_EQ(hearing.removed.size(), 1u);
  int left = 0;
  // Counts what is left instead of naming it, so the test does not depend on which of the 20
  // playlists goes first.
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
    // The line is relative to the folder the playlist lies in, so from Lists it has to climb out
    // first: "../Share/Album/1.mp3" against "Album/1.mp3".
    PlantStale(tree, lists + "Album.m3u8", into ? "../Share/Album/1.mp3" : "Album/1.mp3");
    RunOptions options;
    options.prune = true;
    if (into) options.into = tree.root() + "Lists";
    Hearing hearing;
    const auto fileSystem = MakeNativeFileSystem();
    // Holding back the prune is no failure: the status stays 0 and the message alone tells the
    // user.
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
  // Four spellings of one pair of folders: plain, through a link on either side, and with ".." in
  // the path. They share one tree, so the later cases find A.m3u8 already there.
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
    // The line is the same for each spelling: neither the link's name nor the ".." may show up in
    // it.
    EXPECT_EQ(tree.Read("M/PL/A.m3u8"), "\xEF\xBB\xBF../A/1.mp3\r\n");
  }

  RunOptions deep;
  deep.into = tree.root() + "New/Lists/Deep";
  // The next three runs share one target and must keep this order: the missing root and the dry
  // run can only prove that they leave "New" unmade before the real run makes it.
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
  // The dry run must have foretold exactly what the real run reports.
  EXPECT_EQ(made.done, dry.done);
  // One "../" for each of New, Lists and Deep, then down through M to the track.
  EXPECT_EQ(tree.Read("New/Lists/Deep/A.m3u8"), "\xEF\xBB\xBF../../../M/A/1.mp3\r\n");
}

TEST(RunAction, AFolderToWriteIntoThatCannotBeOneIsSaidInTheSystemsWords) {
  TempFolder tree;
  tree.File("Music/A/1.mp3");
  tree.File("file.txt");
  tree.Folder("Line\nBreak/A");
  tree.File("Line\nBreak/A/1.mp3");
  // A link to itself, which can never be resolved.
  std::filesystem::create_symlink(tree.path() / "loop", tree.path() / "loop");
  struct Case {
    std::string into, root, said;
  };
  // The first three targets cannot be folders. In the last one "Lists" would do, but the root's
  // own name holds a line break, and each line written from there would have to carry it.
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
    // A refusal comes before anything is made, even where the target itself was fine.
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
  // "Two" is named again at the end, which must not bring a second message. One and Two meet in
  // both Live.m3u8 and Best.m3u8, yet that is one pair and so one message.
  const std::vector<std::string> roots = {tree.root() + "One", tree.root() + "Two", tree.root() + "Three",
                                          tree.root() + "Two"};
  EXPECT_EQ(RunAction(*fileSystem, roots, options, &hearing).status, 0);
  ASSERT_EQ(hearing.said.size(), 1u);
  const std::string said = hearing.said.front();
  // The search starts after the file's name, so either shared file may be the one mentioned.
  EXPECT_TRUE(said.find("' holds the playlists of both '" + tree.root() + "One' and '" + tree.root() +
                        "Two': the later one is kept") != std::string::npos)
      << said;
  EXPECT_EQ(tree.Read("Lists/Live.m3u8"), "\xEF\xBB\xBF../Two/Live/2.mp3\r\n");
}

// Two folders whose playlists share a file: the later one's is the file's,
// and it is the only one written, so a rerun that changed nothing writes
// nothing. The earlier one is reported unchanged: nothing was written for it.
TEST(RunAction, AFileTwoFoldersShareIsWrittenOnceWithTheLaterOnesPlaylist) {
  struct Case {
    const char* what;
    std::vector<std::string> tracks;
    std::string file;
    bool gather;
  };
  // A root of many folders is looked up another way than one of a few.
  std::vector<std::string> many = {"A/B/1.mp3", "A_B/2.mp3", "a_b/3.mp3", "A/B_C/4.mp3", "A_B_C/5.mp3"};
  // Filler folders whose names clash with nothing; they only make the root large.
  for (int n = 0; n < 40; ++n) many.push_back("F" + std::to_string(n) + "/1.mp3");
  // A folder's path below the root names its file with '/' turned into '_', so "A/B" and "A_B"
  // both give A_B.m3u8. The root's own playlist bears the root's name, so a subfolder "Music"
  // meets it in Music.m3u8.
  const Case cases[] = {
      {"a path and a name with '_'", {"A/B/1.mp3", "A_B/2.mp3", "x.mp3"}, "A_B.m3u8", false},
      {"among many folders", many, "A_B.m3u8", false},
      {"among many folders, the deeper name", many, "A_B_C.m3u8", false},
      {"three ways to one name", {"A/B/C/1.mp3", "A_B/C/2.mp3", "A/B_C/3.mp3", "A_B_C/4.mp3"}, "A_B_C.m3u8", false},
      {"a folder named like the root", {"Music/1.mp3", "2.mp3"}, "Music.m3u8", false},
      {"gathering", {"A/B/1.mp3", "A_B/2.mp3", "A_B/CD2/3.mp3"}, "A_B.m3u8", true},
      {"gathering, neither with tracks of its own", {"A/B/CD1/1.mp3", "A_B/CD1/2.mp3"}, "A_B.m3u8", true},
      {"gathering, a folder named like the root", {"Music/1.mp3", "Other/2.mp3"}, "Music.m3u8", true},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tree;
    for (const std::string& track : c.tracks) tree.File("Music/" + track);
    RunOptions options;
    options.settings.includeSubfolders = c.gather;
    options.settings.byteOrderMark = false;
    Hearing first;
    RunAction(*fileSystem, {tree.root() + "Music"}, options, &first);
    // Of the folders that share the file, only the last one reported wrote it.
    const std::string base = c.file.substr(0, c.file.find('.'));
    std::vector<std::string> sharing;
    for (std::string done : first.done) {
      // Turns a label into its file's name, so "A/B unchanged" becomes "A_B unchanged". The space
      // after the base keeps "A_B_C new" from matching "A_B".
      std::replace(done.begin(), done.end(), '/', '_');
      if (done.starts_with(base + " ")) sharing.push_back(done.substr(base.size() + 1));
    }
    // Without at least two reports for the file, the checks on their order would prove nothing.
    ASSERT_GE(sharing.size(), 2u);
    EXPECT_EQ(sharing.back(), "new");
    for (std::size_t i = 0; i + 1 < sharing.size(); ++i) EXPECT_EQ(sharing[i], "unchanged") << i;
    // Every file is written once, however many folders share it.
    std::set<std::string> files;
    for (std::string done : first.done) {
      std::replace(done.begin(), done.end(), '/', '_');
      files.insert(done.substr(0, done.rfind(' ')));
    }
    // The set is case-sensitive, so in the case of many folders the five lettered ones give three
    // names, A_B, a_b and A_B_C, and with the 40 fillers 43 files.
    EXPECT_EQ(first.written, files.size());
    const std::string bytes = tree.Read("Music/" + c.file);
    struct stat before {};
    ASSERT_EQ(::stat((tree.path() / "Music" / c.file).c_str(), &before), 0);
    Hearing again;
    RunAction(*fileSystem, {tree.root() + "Music"}, options, &again);
    for (const std::string& done : again.done) EXPECT_TRUE(done.ends_with(" unchanged")) << done;
    struct stat after {};
    ASSERT_EQ(::stat((tree.path() / "Music" / c.file).c_str(), &after), 0);
    // A new file renamed over the old one would have another inode number, so this notices a
    // replacement even when the bytes are equal.
    EXPECT_EQ(before.st_ino, after.st_ino) << "written again";
    EXPECT_EQ(tree.Read("Music/" + c.file), bytes);
  }
}

// On a disk that keeps case, names equal but for case are two files: each
// folder's playlist is written.
TEST(RunAction, NamesEqualButForCaseAreTwoFilesWhereTheFolderKeepsCase) {
  // Needs a temporary folder on a disk that keeps case; elsewhere the three names would be one
  // file.
  TempFolder tree;
  for (const char* track : {"Music/ABBA/Gold/1.mp3", "Music/Abba_Gold/2.mp3", "Music/abba_gold/3.mp3"}) {
    tree.File(track);
  }
  RunOptions options;
  options.settings.byteOrderMark = false;
  Hearing hearing;
  const auto fileSystem = MakeNativeFileSystem();
  RunAction(*fileSystem, {tree.root() + "Music"}, options, &hearing);
  EXPECT_EQ(tree.Read("Music/ABBA_Gold.m3u8"), "ABBA/Gold/1.mp3\r\n");
  EXPECT_EQ(tree.Read("Music/Abba_Gold.m3u8"), "Abba_Gold/2.mp3\r\n");
  EXPECT_EQ(tree.Read("Music/abba_gold.m3u8"), "abba_gold/3.mp3\r\n");
  EXPECT_EQ(hearing.written, 3u);
}

}  // namespace
}  // namespace rivulist
