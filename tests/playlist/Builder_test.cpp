/*
 * Builds playlists over small temporary trees on the real disk and checks the labels logged for
 * them, their exact bytes and what else is left in the folder. Plain cases go through Build, which
 * gives each call a fresh budget and returns the log; a test that needs to read or share the
 * budget calls BuildLabelled itself. Failures and kinds of storage come from wrappers that pass
 * the remaining calls on to the real file system, so the files that do get written are real ones.
 * Recorder closes a loop: it hears each finished playlist and can raise the flag the same run
 * watches in order to stop.
 */
#include "playlist/Builder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

#include "platform/Cores.h"
#include "tests/ForwardingFileSystem.h"
#include "tests/TempFolder.h"
#include "tests/LabelledBuild.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::StoredOn;
using testing::TempFolder;

// The UTF-8 byte order mark. Default settings put it at the head of each playlist, so expected
// contents start with it unless a test turns it off.
const std::string kBom = "\xEF\xBB\xBF";

// What the shell does for one folder: the folder with its separator as both
// root and folder.
LogList Build(const TempFolder& tree, BuildSettings settings = {}) {
  // The budget is a local that the build counts down, so two calls of Build on one tree never eat
  // into each other's allowance.
  const auto fileSystem = MakeNativeFileSystem();
  LogList log;
  FolderBudget budget = kFolderBudgetPerAction;
  testing::BuildLabelled(*fileSystem, log, tree.root(), budget, settings);
  return log;
}

// A root's playlist is named after the folder itself, and a temporary folder's name is known only
// at run time, so it is looked up here.
std::string RootName(const TempFolder& tree) { return tree.path().filename().string(); }

// Deepest first shows in the log: Artist/Album comes before the root, though the root is where the
// walk begins. The slash of a nested folder turns into an underscore in the playlist's file name,
// while the lines inside keep the slash.
TEST(BuildPlaylists, WritesOnePlaylistPerFolderWithTracksDeepestFirst) {
  TempFolder tree;
  tree.File("Artist/Album/10 End.flac");
  tree.File("Artist/Album/2 Song.MP3");
  tree.File("Artist/Album/01 Intro.mp3");
  tree.File("Artist/Album/Bonus.wav");
  tree.File("Artist/Album/cover.jpg");
  tree.File("Artist/notes.txt");  // a folder without tracks gets no playlist
  tree.File("top.mp3");

  EXPECT_EQ(Build(tree), (LogList{"Artist/Album", RootName(tree)}));
  EXPECT_EQ(tree.Playlists(), (std::vector<std::string>{"Artist_Album.m3u8", RootName(tree) + ".m3u8"}));
  // The order is not that of bytes: Bonus.wav stands ahead of the numbered names, and numbers
  // compare by value, so 2 comes before 10.
  EXPECT_EQ(tree.Read("Artist_Album.m3u8"), kBom +
                                                "Artist/Album/Bonus.wav\r\n"
                                                "Artist/Album/01 Intro.mp3\r\n"
                                                "Artist/Album/2 Song.MP3\r\n"
                                                "Artist/Album/10 End.flac\r\n");
  EXPECT_EQ(tree.Read(RootName(tree) + ".m3u8"), kBom + "top.mp3\r\n");
}

TEST(BuildPlaylists, ATreeWithoutTracksWritesNothing) {
  TempFolder tree;
  tree.File("a/b/cover.jpg");
  tree.File("old.m3u8", "x.mp3\r\n");  // playlists are never tracks
  tree.Folder("empty");
  EXPECT_TRUE(Build(tree).empty());
  // The old playlist is still there as well: a run does not tidy away playlists that it has no
  // folder for.
  EXPECT_EQ(tree.Playlists(), std::vector<std::string>{"old.m3u8"});
}

TEST(BuildPlaylists, PicksTracksByExtension) {
  TempFolder tree;
  // The last entry makes a folder called Live.mp3 holding only a text file. It is expected below
  // as a line of the root's playlist, because a track is picked by its name and not by being a
  // regular file. The mixed capitals check that the extension's case does not matter.
  const char* tracks[] = {"a.3gp",
                          "b.MP4",
                          "c.m4a",
                          "d.oma",
                          "e.aa3",
                          "f.wma",
                          "g.Mp3",
                          "h.wav",
                          "i.Flac",
                          "j.dsf",
                          "k.dff",
                          ".hidden.mp3",
                          "Live.mp3/inner.txt"};
  // Near misses: a bare extension with no name before it, an extension that is not the last one,
  // and one followed by a space. None of them may turn up in the playlist.
  const char* others[] = {".mp3", "x.mp3.bak", "x.mp3 ", "x.ogg", "noext", "x.", "y.m3u8"};
  for (const char* name : tracks) tree.File(name);
  for (const char* name : others) tree.File(name);
  Build(tree);
  EXPECT_EQ(tree.Read(RootName(tree) + ".m3u8"), kBom +
                                                     ".hidden.mp3\r\n"
                                                     "a.3gp\r\nb.MP4\r\nc.m4a\r\nd.oma\r\ne.aa3\r\nf.wma\r\n"
                                                     "g.Mp3\r\nh.wav\r\ni.Flac\r\nj.dsf\r\nk.dff\r\n"
                                                     "Live.mp3\r\n");
}

// The leading dot counts differently by kind: .cache is skipped with everything in it, while
// .secret.mp3 is a track like any other.
TEST(BuildPlaylists, DotFoldersAreNotVisitedButDotFilesAreListed) {
  TempFolder tree;
  tree.File(".cache/a.mp3");
  tree.File("Album/.secret.mp3");
  EXPECT_EQ(Build(tree), LogList{"Album"});
  EXPECT_EQ(tree.Read("Album.m3u8"), kBom + "Album/.secret.mp3\r\n");
}

// The rule against dot folders applies to what the walk finds below the root, not to the root it
// was given. Here the root is .library itself, so labels and playlist names start beneath it.
TEST(BuildPlaylists, TheScannedFolderMayItselfBeHidden) {
  TempFolder parent;
  parent.File(".library/Album/a.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  LogList log;
  FolderBudget budget = kFolderBudgetPerAction;
  const std::string root = parent.root() + ".library/";
  testing::BuildLabelled(*fileSystem, log, root, budget, {});
  EXPECT_EQ(log, LogList{"Album"});
  EXPECT_TRUE(parent.Exists(".library/Album.m3u8"));
}

TEST(BuildPlaylists, BackslashAndColonAreOrdinaryNameBytes) {
  TempFolder tree;
  tree.File("AC\\DC/Live: 1999/1.mp3");
  tree.File("日本語/Éric/b.flac");
  LogList log = Build(tree);
  // The two top folders come in whatever order the file system lists them, so the log is sorted
  // before it is compared.
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (LogList{"AC\\DC/Live: 1999", "日本語/Éric"}));
  EXPECT_EQ(tree.Read("AC\\DC_Live: 1999.m3u8"), kBom + "AC\\DC/Live: 1999/1.mp3\r\n");
  EXPECT_EQ(tree.Read("日本語_Éric.m3u8"), kBom + "日本語/Éric/b.flac\r\n");

  // A root whose own name holds them is named by it whole.
  tree.File("Mu\\sic/A/1.mp3");
  tree.File("Mu\\sic/top.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  LogList inner;
  FolderBudget budget = kFolderBudgetPerAction;
  testing::BuildLabelled(*fileSystem, inner, tree.root() + "Mu\\sic/", budget, {});
  // Only a slash separates folders, so the root's name is all of Mu\sic and not just the part
  // after the backslash. The log needs no sorting here: there is one subfolder, and the root comes
  // after it.
  EXPECT_EQ(inner, (LogList{"A", "Mu\\sic"}));
  EXPECT_EQ(tree.Read("Mu\\sic/Mu\\sic.m3u8"), kBom + "top.mp3\r\n");
  EXPECT_EQ(tree.Read("Mu\\sic/A.m3u8"), kBom + "A/1.mp3\r\n");
}

// Two pairs collide. A/B and A_B both become A_B.m3u8, and the subfolder that bears the root's
// name wants the same file as the root.
TEST(BuildPlaylists, LaterPlaylistWinsANameCollisionAndTheRootComesLast) {
  TempFolder tree;
  tree.File("A/B/from-nested.mp3");
  tree.File("A_B/from-flat.mp3");
  tree.File(RootName(tree) + "/from-sub.mp3");
  tree.File("from-root.mp3");
  const LogList log = Build(tree);
  // Each of the four folders is logged although only two files remain, since a later playlist
  // replaces the earlier one under the same name.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log.back(), RootName(tree));
  EXPECT_EQ(tree.Read(RootName(tree) + ".m3u8"), kBom + "from-root.mp3\r\n");
  // Whichever of A/B and A_B the file system listed last owns A_B.m3u8.
  const bool nestedLast = std::find(log.begin(), log.end(), "A/B") > std::find(log.begin(), log.end(), "A_B");
  EXPECT_EQ(tree.Read("A_B.m3u8"), kBom + (nestedLast ? "A/B/from-nested.mp3\r\n" : "A_B/from-flat.mp3\r\n"));
}

TEST(BuildPlaylists, NameLengthLimitExcludesLongNames) {
  TempFolder tree;
  const std::string longest(251, 'x');  // with ".mp3": 255 bytes, the most a Linux name holds
  const std::string shorter(250, 'y');  // 254 bytes
  tree.File(longest + ".mp3");
  tree.File(shorter + ".mp3");
  // The limit is tried on both sides of its edge: the window's limit keeps the 254-byte name and
  // drops the 255-byte one, while the command line's limit takes both. The second run also shows
  // that the playlist is rewritten once the longer name counts.
  Build(tree, {kWindowNameLimit, true});
  EXPECT_EQ(tree.Read(RootName(tree) + ".m3u8"), kBom + shorter + ".mp3\r\n");
  Build(tree, {kCommandLineNameLimit, true});
  EXPECT_EQ(tree.Read(RootName(tree) + ".m3u8"), kBom + longest + ".mp3\r\n" + shorter + ".mp3\r\n");
}

// A playlist holds one path a line, so a name with either line-break byte in it would read back as
// two entries. A folder with such a name would break each line for its tracks, so it is not
// entered at all.
TEST(BuildPlaylists, NamesWithLineBreaksAreNeitherTracksNorVisited) {
  TempFolder tree;
  tree.File("bad\nname.mp3");
  tree.File("bad\rname.mp3");
  tree.File("Split\nFolder/a.mp3");
  tree.File("ok.mp3");
  EXPECT_EQ(Build(tree), LogList{RootName(tree)});
  EXPECT_EQ(tree.Read(RootName(tree) + ".m3u8"), kBom + "ok.mp3\r\n");
}

// Players read a line that starts with # as a comment or directive and would skip the track. The
// ./ in front names the same file and moves the # off the start of the line. In the second
// playlist it is the folder's name that brings the #.
TEST(BuildPlaylists, ALineStartingWithHashIsWrittenFromTheCurrentFolder) {
  TempFolder tree;
  tree.File("#1 Crush.mp3");
  tree.File("#Best/a.mp3");
  Build(tree);
  EXPECT_EQ(tree.Read(RootName(tree) + ".m3u8"), kBom + "./#1 Crush.mp3\r\n");
  EXPECT_EQ(tree.Read("#Best.m3u8"), kBom + "./#Best/a.mp3\r\n");
}

TEST(BuildPlaylists, WithoutByteOrderMark) {
  TempFolder tree;
  tree.File("a.mp3");
  Build(tree, {kCommandLineNameLimit, false});
  EXPECT_EQ(tree.Read(RootName(tree) + ".m3u8"), "a.mp3\r\n");
}

TEST(BuildPlaylists, FollowsFolderLinksButNotLoops) {
  TempFolder tree, elsewhere;
  elsewhere.File("Album/x.mp3");
  tree.File("Real/a.mp3");
  fs::create_directory_symlink(elsewhere.path() / "Album", tree.path() / "Linked");
  // Three ways back into the tree: an absolute link to the root, a relative one to the parent and
  // one to the folder itself. Followed blindly, each would yield the same tracks again under ever
  // longer paths.
  fs::create_directory_symlink(tree.path(), tree.path() / "Real" / "loop-to-root");
  fs::create_directory_symlink("..", tree.path() / "Real" / "loop-to-parent");
  fs::create_directory_symlink(".", tree.path() / "Real" / "loop-to-self");
  fs::create_symlink("missing", tree.path() / "dangling.mp3");  // still a name ending in .mp3

  const auto fileSystem = MakeNativeFileSystem();
  LogList log;
  FolderBudget budget = 100;
  testing::BuildLabelled(*fileSystem, log, tree.root(), budget, {});
  // All but the last entry are sorted. The root has to be last already, and sorting it along with
  // the others would hide a mistake there.
  std::sort(log.begin(), log.end() - 1);
  EXPECT_EQ(log, (LogList{"Linked", "Real", RootName(tree)}));
  // Three folders are visited, the root, Real and Linked, so 100 units become 97. Had the three
  // loop links been charged too, 94 would be left.
  EXPECT_EQ(budget, 97) << "a loop takes no unit of the budget";
  EXPECT_EQ(tree.Read("Linked.m3u8"), kBom + "Linked/x.mp3\r\n");
  EXPECT_EQ(tree.Read(RootName(tree) + ".m3u8"), kBom + "dangling.mp3\r\n");
}

TEST(BuildPlaylists, TheBudgetIsSharedAndRefusedFoldersStillTakeAUnit) {
  TempFolder first, second;
  first.File("a.mp3");
  first.File("sub/b.mp3");
  second.File("c.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  LogList log;
  // The first tree uses both units, one for its root and one for sub, which leaves 0. The second
  // root is then refused, yet still takes a unit, hence -1 and no playlist in the second tree.
  FolderBudget budget = 2;
  testing::BuildLabelled(*fileSystem, log, first.root(), budget, {});
  testing::BuildLabelled(*fileSystem, log, second.root(), budget, {});
  EXPECT_EQ(log, (LogList{"sub", RootName(first)}));
  EXPECT_EQ(budget, -1);
  EXPECT_TRUE(second.Playlists().empty());

  // One unit: the root is visited, its subfolder is refused.
  TempFolder third;
  third.File("a.mp3");
  third.File("sub/b.mp3");
  budget = 1;
  log.clear();
  testing::BuildLabelled(*fileSystem, log, third.root(), budget, {});
  EXPECT_EQ(log, LogList{RootName(third)});
  EXPECT_EQ(budget, -1);
}

TEST(BuildPlaylists, SurvivesADeepChainOfFolders) {
  TempFolder tree;
  std::string path = tree.str();
  std::string relative;
  // Each level adds two bytes, so the path grows by 4000. Together with the temporary folder's own
  // path it has to stay within Linux's limit of 4096 bytes, or mkdir fails; keep that in mind
  // before adding levels.
  for (int level = 1; level <= 2000; ++level) {
    path += "/a";
    relative += level == 1 ? "a" : "/a";
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << level;
    if (level == 100) tree.File(relative + "/t.mp3");
  }
  const auto fileSystem = MakeNativeFileSystem();
  LogList log;
  FolderBudget budget = 5000;
  testing::BuildLabelled(*fileSystem, log, tree.root(), budget, {});
  // 2000 levels and the root itself make 2001 units, so the walk went on to the bottom, far below
  // the only track at level 100.
  EXPECT_EQ(budget, 5000 - 2001) << "every level is visited";
  ASSERT_EQ(log.size(), 1u);
  // A hundred one-letter names with 99 slashes between them are 199 bytes. With the slashes
  // replaced and .m3u8 added, the playlist's name is 204 bytes, still within the 255 a Linux name
  // may have.
  const std::string level100 = relative.substr(0, 199);
  EXPECT_EQ(log[0], level100);
  std::string playlist = level100;
  std::replace(playlist.begin(), playlist.end(), '/', '_');
  EXPECT_EQ(tree.Read(playlist + ".m3u8"), kBom + level100 + "/t.mp3\r\n");
}

TEST(BuildPlaylists, RewritingAnUnchangedTreeGivesTheSameBytes) {
  TempFolder tree;
  tree.File("Disc/b.mp3");
  // Needs a file system that tells b.mp3 from B.mp3. When names differ in case alone the capital
  // comes first, so the order does not depend on how the disk lists them, and a rerun gives the
  // same bytes.
  tree.File("Disc/B.mp3");  // lowers alike: still one fixed order
  tree.File("Disc/a.mp3");
  Build(tree);
  const std::string first = tree.Read("Disc.m3u8");
  EXPECT_EQ(first, kBom + "Disc/a.mp3\r\nDisc/B.mp3\r\nDisc/b.mp3\r\n");
  Build(tree);
  EXPECT_EQ(tree.Read("Disc.m3u8"), first);
}

TEST(BuildPlaylists, ReplacesALongerOldPlaylistCompletely) {
  TempFolder tree;
  tree.File("Album/a.mp3");
  // The old file is far longer than the new contents, so bytes of it left at the end would show in
  // the comparison.
  tree.File("Album.m3u8", std::string(1000, 'z'));
  Build(tree);
  EXPECT_EQ(tree.Read("Album.m3u8"), kBom + "Album/a.mp3\r\n");
}

// Only the real disk says which folders exist; writes can be made to fail.
class FailingWrites : public testing::ForwardingFileSystem {
 public:
  // `failAt` is the playlist's full path. `failure` picks the step that fails: CannotCreate fails
  // the look at the name before anything is staged for it, and WriteFailed lets the file be staged
  // and fails the move into place.
  FailingWrites(std::string failAt, WriteOutcome failure) : failAt_(std::move(failAt)), failure_(failure) {}
  std::unique_ptr<PlaylistFolder> OpenPlaylistFolder(const std::string& folder, std::string& reason) override {
    return std::make_unique<Folder>(*this, folder, ForwardingFileSystem::OpenPlaylistFolder(folder, reason));
  }
  // The full path of each playlist looked at, in order. Workers add to it under the mutex; a test
  // reads it without the lock, and so only once the build has ended.
  std::vector<std::string> attempts;

 private:
  class Folder final : public testing::ForwardingPlaylistFolder {
   public:
    // Takes over the real folder and keeps its path, as later calls bring bare names that must be
    // joined to it to compare with `failAt_`. The file system object has to outlive this folder.
    Folder(FailingWrites& owner, std::string path, std::unique_ptr<PlaylistFolder> real)
        : ForwardingPlaylistFolder(std::move(real)), owner_(owner), path_(std::move(path)) {}
    // Every playlist is looked at, so each attempt shows here.
    bool ListedNamesAreExact() const override { return false; }
    // The attempt is noted before the failure is raised, so the failing playlist appears in the
    // list too. The lock covers just that note, and the look at the disk runs outside it.
    bool Look(const std::string& name, NameKind& kind, FileMarks& marks, std::string& reason) override {
      {
        const std::lock_guard lock(owner_.mutex_);
        owner_.attempts.push_back(path_ + name);
      }
      if (path_ + name == owner_.failAt_ && owner_.failure_ == WriteOutcome::CannotCreate) {
        reason = "Injected";
        return false;
      }
      return ForwardingPlaylistFolder::Look(name, kind, marks, reason);
    }
    // A staging folder made through the real one would move its files without passing through
    // here, so it is wrapped as well. A null result goes back as it is, with the result and reason
    // the real call set.
    std::unique_ptr<PlaylistFolder> MakeFolder(const std::string& name, CreateResult& result,
                                               std::string& reason) override {
      std::unique_ptr<PlaylistFolder> real = ForwardingPlaylistFolder::MakeFolder(name, result, reason);
      return real ? std::make_unique<Staging>(*this, std::move(real)) : nullptr;
    }

   private:
    // The real staging folder, but putting the failing playlist in place fails.
    class Staging final : public testing::ForwardingPlaylistFolder {
     public:
      Staging(Folder& owner, std::unique_ptr<PlaylistFolder> real)
          : ForwardingPlaylistFolder(std::move(real)), owner_(owner) {}
      // Temporary files may lie a folder deeper than the staging folder, so folders made inside it
      // are wrapped too. They get the same owner, the playlists' folder, because that is what a
      // move's target is relative to.
      std::unique_ptr<PlaylistFolder> MakeFolder(const std::string& name, CreateResult& result,
                                                 std::string& reason) override {
        std::unique_ptr<PlaylistFolder> real = ForwardingPlaylistFolder::MakeFolder(name, result, reason);
        return real ? std::make_unique<Staging>(owner_, std::move(real)) : nullptr;
      }
      bool MoveIntoPlace(const std::string& name, const std::string& target, std::string& reason) override {
        // The target is joined to the path of the playlists' folder, not of the staging folder.
        // Under CannotCreate this check holds too, but the failed look comes first.
        if (owner_.path_ + target == owner_.owner_.failAt_) {
          reason = "Injected";
          return false;
        }
        return ForwardingPlaylistFolder::MoveIntoPlace(name, target, reason);
      }

     private:
      // The folder the playlists go into. It must live as long as the staging folders made from
      // it.
      Folder& owner_;
    };

    FailingWrites& owner_;
    std::string path_;
  };

  std::string failAt_;
  WriteOutcome failure_;
  // Guards `attempts`, which the workers' looks share.
  std::mutex mutex_;
};

TEST(BuildPlaylists, AFailedWriteStopsTheActionAndKeepsEarlierPlaylists) {
  struct Case {
    WriteOutcome failure;
    std::string message;  // "%s" stands for the playlist's path
  };
  const Case cases[] = {
      {WriteOutcome::CannotCreate, "Unable to create file \"%s\""},
      {WriteOutcome::WriteFailed, "Stream write error in file \"%s\""},
  };
  for (const Case& c : cases) {
    // Each failure is tried on one thread and with workers, since the message, the reason and the
    // files left must be the same in both.
    for (const unsigned jobs : {1u, 16u}) {
      TempFolder tree;
      tree.File("A/Deep/a.mp3");
      tree.File("A/b.mp3");
      tree.File("top.mp3");
      const std::string failing = tree.root() + "A.m3u8";
      FailingWrites fileSystem(failing, c.failure);
      LogList log;
      FolderBudget budget = kFolderBudgetPerAction;
      std::string message = c.message;
      // The path differs from tree to tree, so it is filled in here; the table can hold only the
      // placeholder.
      if (const auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, failing);
      BuildSettings settings;
      settings.jobs = jobs;
      try {
        testing::BuildLabelled(fileSystem, log, tree.root(), budget, settings);
        ADD_FAILURE() << "no error raised";
      } catch (const PlaylistError& error) {
        EXPECT_EQ(error.what(), message);
        EXPECT_EQ(error.reason(), "Injected");
      }
      // Workers may have prepared later playlists; none of them is put in
      // place, and none leaves its temporary file behind. On one thread a
      // playlist is prepared as its folder is listed (A before A/Deep) and
      // nothing after the failing one is tried.
      if (jobs == 1) {
        // Looking goes from the top down and putting in place from the bottom up: A is looked at
        // before A/Deep, but A_Deep.m3u8 lands before A.m3u8 is due. The root's playlist is
        // missing from the list, as the run ended before its turn.
        EXPECT_EQ(fileSystem.attempts, (std::vector<std::string>{failing, tree.root() + "A_Deep.m3u8"}));
      }
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(tree.path())) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      // A_Deep.m3u8 landed before the failure and stays. A.m3u8 failed, and the root's playlist
      // would have come after it, so neither exists.
      EXPECT_EQ(names, (std::vector<std::string>{"A_Deep.m3u8", "top.mp3"})) << jobs << " jobs";
    }
  }
}

TEST(BuildPlaylists, APlaylistPathTakenByALinkOrFolderIsAnError) {
  TempFolder elsewhere;
  elsewhere.File("precious.txt", "keep me");
  // The link leads to a file outside the tree. A write that followed it would destroy that file,
  // which the last check of the test would show.
  const auto link = [&](const TempFolder& tree) {
    fs::create_symlink(elsewhere.path() / "precious.txt", tree.path() / "Album.m3u8");
  };
  const auto folder = [](const TempFolder& tree) { tree.Folder("Album.m3u8"); };
  // Two lambdas never share a type, and a braced list needs a single one, so both are wrapped in
  // std::function by hand.
  for (const auto& occupy :
       {std::function<void(const TempFolder&)>(link), std::function<void(const TempFolder&)>(folder)}) {
    TempFolder tree;
    tree.File("Album/a.mp3");
    occupy(tree);
    try {
      Build(tree);
      ADD_FAILURE() << "no error raised";
    } catch (const PlaylistError& error) {
      EXPECT_EQ(error.what(), "Unable to create file \"" + tree.root() + "Album.m3u8\"");
    }
  }
  EXPECT_EQ(elsewhere.Read("precious.txt"), "keep me");
}

// A killed run with this very process number (every run in a container is
// process 1) left staging folders and older temporary files: they cost a
// look each and block nothing, and are left as they are.
TEST(BuildPlaylists, LeftoversOfAKilledRunWithTheSameProcessNumberArePassedOver) {
  for (const unsigned jobs : {1u, 16u}) {
    TempFolder tree;
    for (int album = 0; album < 30; ++album) tree.File("A" + std::to_string(album) + "/a.mp3");
    // The build runs inside this test's own process, so its staging names carry this process
    // number and meet the planted ones.
    const std::string prefix = ".rivulist-" + std::to_string(::getpid()) + "-";
    std::vector<std::string> leftovers;
    // Each number is taken twice, by a folder with a file inside and by a plain .tmp file, so the
    // run meets 600 names in all.
    for (int n = 0; n < 300; ++n) {
      leftovers.push_back(prefix + std::to_string(n));
      tree.File(leftovers.back() + "/0/0.tmp", "torn");
      leftovers.push_back(prefix + std::to_string(n) + ".tmp");
      tree.File(leftovers.back(), "torn");
    }
    std::sort(leftovers.begin(), leftovers.end());
    BuildSettings settings;
    settings.jobs = jobs;
    Build(tree, settings);
    std::vector<std::string> hidden;
    std::size_t playlists = 0;
    for (const auto& entry : fs::directory_iterator(tree.path())) {
      const std::string name = entry.path().filename().string();
      if (name.front() == '.') hidden.push_back(name);
      playlists += entry.path().extension() == ".m3u8" ? 1 : 0;
    }
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(playlists, 30u) << jobs << " jobs";
    EXPECT_EQ(tree.Read("A7.m3u8"), kBom + "A7/a.mp3\r\n");
    // Comparing the full sorted list works both ways: an extra name is something this run left
    // behind, a missing one is something it should not have removed.
    EXPECT_EQ(hidden, leftovers) << "the run left its own staging folder, or removed another's";
    EXPECT_EQ(tree.Read(prefix + "0/0/0.tmp"), "torn");
  }
}

TEST(BuildPlaylists, ThreadsFitTheDiskUnlessTheUserSaysHowMany) {
  const unsigned hardware = UsableCores();
  const unsigned remote = std::max(hardware, kRemoteJobs);
  struct Case {
    StorageKind kind;
    unsigned jobs;      // as set
    unsigned expected;  // threads in all, the walk's own counted
  };
  // A share also gets threads of their own for the renames into the root,
  // as many as workers up to 8. A local disk starts as many as a share, but
  // those past its own wait in reserve until its listings wait on the disk.
  const Case cases[] = {
      {StorageKind::Local, kJobsFitTheDisk, std::max({hardware, kLeastLocalJobs, kRemoteJobs})},
      {StorageKind::Remote, kJobsFitTheDisk, remote + std::min(remote - 1, 8u)},
      {StorageKind::Local, 7, 7},
      {StorageKind::Remote, 3, 3 + 2},
      {StorageKind::Remote, 1, 1},
  };
  for (const Case& c : cases) {
    TempFolder tree;
    tree.File("A/a.mp3");
    tree.File("B/b.mp3");
    StoredOn fileSystem(c.kind);
    std::atomic<unsigned> started = 0;
    BuildSettings settings;
    settings.jobs = c.jobs;
    // Counts the thread and then really starts it, so the build runs as usual and its playlists
    // can be checked as well. The thread that runs the walk is the caller's own and does not pass
    // through here.
    settings.startThread = [&](std::function<void()> work) {
      ++started;
      return std::thread(std::move(work));
    };
    LogList log;
    FolderBudget budget = kFolderBudgetPerAction;
    testing::BuildLabelled(fileSystem, log, tree.root(), budget, settings);
    // The added one is the walk's thread. With -j 3 on a share, two workers and min(3 - 1, 8) = 2
    // renaming threads are started, which makes 5 in all; with -j 1 none is started.
    EXPECT_EQ(started + 1, c.expected) << "kind " << static_cast<int>(c.kind) << ", -j " << c.jobs;
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (LogList{"A", "B"}));
    EXPECT_EQ(tree.Read("A.m3u8"), kBom + "A/a.mp3\r\n");
    EXPECT_EQ(tree.Read("B.m3u8"), kBom + "B/b.mp3\r\n");
  }
  // Whatever the machine: a share gets enough requests in flight, a local
  // disk its cores (and enough to keep the walk ahead on a small machine),
  // and a machine that does not say, the least.
  EXPECT_EQ(JobsFor(StorageKind::Local, 2), kLeastLocalJobs);
  EXPECT_EQ(JobsFor(StorageKind::Local, 0), kLeastLocalJobs);
  EXPECT_EQ(JobsFor(StorageKind::Local, 32), 32u);
  EXPECT_EQ(JobsFor(StorageKind::Remote, 2), kRemoteJobs);
  EXPECT_EQ(JobsFor(StorageKind::Remote, 0), kRemoteJobs);
  EXPECT_EQ(JobsFor(StorageKind::Remote, 64), 64u);
  // Of those, a warm local disk keeps one a core busy at first, the walk
  // among them; a machine that does not say, and a share, start all.
  const std::tuple<StorageKind, unsigned, unsigned> first[] = {
      {StorageKind::Local, 1, 2},
      {StorageKind::Local, 2, 2},
      {StorageKind::Local, 8, 8},
      {StorageKind::Local, 32, 32},
      {StorageKind::Local, 0, kLeastLocalJobs},
      {StorageKind::Remote, 2, kRemoteJobs},
  };
  // In this loop `hardware` is the row's core count and hides the machine's own from the top of
  // the test, so the results do not depend on where it runs.
  for (const auto& [kind, hardware, expected] : first) {
    EXPECT_EQ(FirstJobsFor(kind, hardware), expected) << static_cast<int>(kind) << ", " << hardware << " cores";
  }
}

TEST(BuildPlaylists, PlaylistsAreCreatedWithTheUmaskApplied) {
  TempFolder tree;
  tree.File("a.mp3");
  // The mask belongs to the whole process. It is put back right after the build and before the
  // checks, so a failed check cannot leave it set for later tests.
  const mode_t old = ::umask(027);
  Build(tree);
  ::umask(old);
  struct stat info {};
  ASSERT_EQ(::stat((tree.root() + RootName(tree) + ".m3u8").c_str(), &info), 0);
  // 0666 with the bits of 027 taken away is 0640: the group may read, and others get nothing.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Hears the run, and sets the stop flag once `stopAfter` playlists are done.
class Recorder final : public BuildObserver {
 public:
  // Without an argument the count never gets there, so the recorder just listens.
  explicit Recorder(std::size_t stopAfter = SIZE_MAX) : stopAfter_(stopAfter) {}
  // The build reads this through a pointer while PlaylistDone sets it, so it is atomic and the
  // recorder must outlive the run.
  std::atomic<bool> stop{false};
  std::vector<std::string> unreadable;
  // Neither this count nor the list above has a lock, so the recorder relies on being called one
  // call at a time.
  std::size_t done = 0;

  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    unreadable.push_back(folder + ": " + reason);
  }
  void PlaylistDone(const std::string&, const std::string&, WriteOutcome, const std::string&) override {
    if (++done >= stopAfter_) stop = true;
  }

 private:
  const std::size_t stopAfter_;
};

// Every name in the folder, files and folders, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A stop puts nothing more in place and leaves nothing staged. On a share the
// renames handed over before it still land; each of them is reported, so
// what is said is what is in place.
TEST(BuildPlaylists, AStopPutsNothingMoreInPlaceAndLeavesNothingStaged) {
  struct Case {
    StorageKind disk;
    unsigned jobs;
    std::size_t stopAfter;
    // On a share, renames already handed over still land after the stop. With 400 albums there is
    // plenty left to do when the flag goes up after 1 or 3 playlists, so the run is still cut
    // short.
    int albums;
  };
  const Case cases[] = {
      {StorageKind::Local, 1, 0, 40},  {StorageKind::Local, 1, 3, 40},    {StorageKind::Local, 16, 0, 40},
      {StorageKind::Local, 16, 3, 40}, {StorageKind::Remote, 16, 1, 400}, {StorageKind::Remote, 16, 3, 400},
  };
  for (const Case& c : cases) {
    TempFolder tree;
    for (int i = 0; i < c.albums; ++i) tree.File("Album " + std::to_string(i) + "/1.mp3");
    Recorder recorder(c.stopAfter);
    // A stop after 0 playlists has to be raised before the run starts, because the recorder only
    // checks its count once a playlist is done.
    recorder.stop = c.stopAfter == 0;
    BuildSettings settings;
    settings.jobs = c.jobs;
    settings.stop = &recorder.stop;
    StoredOn fileSystem(c.disk);
    LogList log;
    FolderBudget budget = kFolderBudgetPerAction;
    EXPECT_THROW(testing::BuildLabelled(fileSystem, log, tree.root(), budget, settings, &recorder), RunStopped);
    const std::vector<std::string> names = Names(tree.path());
    const auto playlists =
        std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.ends_with(".m3u8"); });
    const std::string context = std::to_string(c.jobs) + " jobs, stop after " + std::to_string(c.stopAfter) +
                                (c.disk == StorageKind::Remote ? ", on a share" : "");
    // Each album gives one playlist of its own and the root has no tracks, so no two share a file
    // and the two counts can be compared directly.
    EXPECT_EQ(static_cast<std::size_t>(playlists), log.size()) << context << ": one report for each in place";
    if (c.disk == StorageKind::Local) {
      // On a local disk the flag is heeded before the next playlist is put in place, with workers
      // or without, so the number is exact. On a share it can only be a lower bound.
      EXPECT_EQ(log.size(), c.stopAfter) << context;
    } else {
      EXPECT_GE(log.size(), c.stopAfter) << context;
    }
    EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                             [](const std::string& name) { return name.starts_with(".rivulist-"); }))
        << context << ": something staged was left behind";
  }
}

TEST(BuildPlaylists, AFolderThatCannotBeListedIsReportedAndTheWalkGoesOn) {
  // A listing that fails where a real disk would refuse: the folder's
  // permissions do not stop root, who runs these tests in CI.
  class Refusing final : public testing::ForwardingFileSystem {
   public:
    explicit Refusing(std::string refused) : refused_(std::move(refused)) {}
    // Refuses just the one folder by its full path, trailing slash included, and leaves the reason
    // in the listing, from where it should reach the observer.
    bool ListFolder(const std::string& folder, FolderListing& listing) override {
      if (folder != refused_) return ForwardingFileSystem::ListFolder(folder, listing);
      listing.failure = "Permission denied";
      return false;
    }

   private:
    const std::string refused_;
  };
  for (const unsigned jobs : {1u, 16u}) {
    TempFolder tree;
    tree.File("A/Locked/a.mp3");
    tree.File("A/Open/b.mp3");
    tree.File("top.mp3");
    // The second pass runs on the same tree, where the first one's playlists still lie. It is
    // therefore judged by the log and not by the files present.
    for (const std::string& refused : {tree.root() + "A/Locked/", tree.root()}) {
      Refusing fileSystem(refused);
      Recorder recorder;
      BuildSettings settings;
      settings.jobs = jobs;
      LogList log;
      FolderBudget budget = kFolderBudgetPerAction;
      testing::BuildLabelled(fileSystem, log, tree.root(), budget, settings, &recorder);
      // Exactly one report, with the folder's full path and the listing's own reason. The run does
      // not throw: an unreadable folder is passed over, unlike a playlist that cannot be written.
      EXPECT_EQ(recorder.unreadable, std::vector<std::string>{refused + ": Permission denied"}) << jobs << " jobs";
      if (refused == tree.root()) {
        EXPECT_TRUE(log.empty());
      } else {
        // Locked's sibling and the root above it still get their playlists. A itself holds no
        // tracks and so has no entry.
        EXPECT_EQ(log, (LogList{"A/Open", RootName(tree)})) << jobs << " jobs";
      }
    }
  }
}

}  // namespace
}  // namespace rivulist
