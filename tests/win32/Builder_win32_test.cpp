// The builder over the Windows file system, in real folders.
#include "tests/LabelledBuild.h"
#include "playlist/Builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "playlist/Run.h"
#include "tests/win32/ScratchFolder.h"

namespace rivulist {
namespace {

using testing::ScratchFolder;

// The UTF-8 byte order mark. Playlists begin with it under the default settings, so most expected
// contents start here, and tests that turn it off leave it out.
const std::string kMark = "\xEF\xBB\xBF";

// Runs one action on a folder with a new native file system and returns the labels it logged. An
// error leaves as an exception, and the labels logged up to then are lost with it.
LogList Build(const std::string& folder, std::size_t limit = kCommandLineNameLimit, unsigned jobs = kDefaultJobs) {
  const auto fileSystem = MakeNativeFileSystem();
  RunOptions options;
  options.settings.nameLengthLimit = limit;
  options.settings.jobs = jobs;
  LabelLog log;
  RunAction(*fileSystem, {folder}, options, &log);
  return log.labels();
}

TEST(Win32Build, WritesBackslashLinesAndFlattenedNamesIntoTheRoot) {
  ScratchFolder tree;
  // The extension counts in either case, and cover.jpg must not be listed. The numbers 01, 2 and
  // 10 are there for the order, which a plain comparison of characters would get wrong.
  for (const char* name : {"01 Intro.mp3", "2 Song.MP3", "10 End.flac", "Bonus.wav", "cover.jpg"}) {
    tree.File(std::string("Music\\Artist\\Album\\") + name);
  }
  tree.File("Music\\Artist\\Album\\Live.mp3\\inside.txt");  // a folder named like a track is one
  tree.File("Music\\top.mp3");
  tree.File("Music\\#1 Crush.mp3");
  EXPECT_EQ(Build(tree.root() + "Music"), (LogList{"Artist\\Album", "Music"}));
  // Names starting with a letter come before numbered ones here, and numbers go by value: 1, 2,
  // 10. The folder Live.mp3 takes its place among them as a track.
  EXPECT_EQ(tree.Read("Music\\Artist_Album.m3u8"),
            kMark +
                "Artist\\Album\\Bonus.wav\r\nArtist\\Album\\Live.mp3\r\nArtist\\Album\\01 Intro.mp3\r\n"
                "Artist\\Album\\2 Song.MP3\r\nArtist\\Album\\10 End.flac\r\n");
  // Players read a line starting with '#' as a comment, so that track gets ".\" in front. The
  // track beside it needs no prefix.
  EXPECT_EQ(tree.Read("Music\\Music.m3u8"), kMark + ".\\#1 Crush.mp3\r\ntop.mp3\r\n");
}

TEST(Win32Build, HiddenAndSystemFoldersAreNotVisitedButHiddenFilesAreListed) {
  ScratchFolder tree;
  for (const char* folder : {"Visible", "Hidden", "System", "ReadOnly", "Customised"}) {
    tree.File(std::string("Root\\") + folder + "\\a.mp3");
  }
  tree.File("Root\\secret.mp3");
  tree.File("Root\\system.flac");
  tree.Attributes("Root\\Hidden", FILE_ATTRIBUTE_HIDDEN);
  tree.Attributes("Root\\System", FILE_ATTRIBUTE_SYSTEM);
  // Read-only next to the system attribute does not make the folder visible, while read-only
  // alone, on the next line, does not hide one.
  tree.Attributes("Root\\Customised", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
  tree.Attributes("Root\\ReadOnly", FILE_ATTRIBUTE_READONLY);
  tree.Attributes("Root\\secret.mp3", FILE_ATTRIBUTE_HIDDEN);
  tree.Attributes("Root\\system.flac", FILE_ATTRIBUTE_SYSTEM);
  tree.Attributes("Root", FILE_ATTRIBUTE_HIDDEN);  // the folder named by the user is scanned all the same
  Build(tree.root() + "Root");
  // The same two attributes that keep a folder from being visited leave files listed.
  EXPECT_EQ(tree.Read("Root\\Root.m3u8"), kMark + "secret.mp3\r\nsystem.flac\r\n");
  EXPECT_TRUE(tree.Exists("Root\\Visible.m3u8"));
  EXPECT_TRUE(tree.Exists("Root\\ReadOnly.m3u8"));
  EXPECT_FALSE(tree.Exists("Root\\Hidden.m3u8"));
  EXPECT_FALSE(tree.Exists("Root\\System.m3u8"));
  EXPECT_FALSE(tree.Exists("Root\\Customised.m3u8"));
}

TEST(Win32Build, UnicodeNamesReachThePlaylistAsTheirUtf8Bytes) {
  ScratchFolder tree;
  const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC";                          // 日本
  const std::string album = "\xE3\x82\xA2\xE3\x83\xAB\xE3\x83\x90\xE3\x83\xA0";  // アルバム
  const std::string song = "01 \xE6\x9B\xB2.mp3";                                // 01 曲.mp3
  // The literal is split after \x87 because the following 'a' is a hex digit and would be read as
  // part of the escape. "Über" below is split before its 'b' for the same reason.
  const std::string astral =
      "\xF0\x9F\x8E\xB5 \xC3\x87"
      "a.FLAC";  // U+1F3B5 Ça.FLAC
  tree.File("Root\\" + japan + "\\" + album + "\\" + song);
  tree.File("Root\\" + japan + "\\" + album + "\\" + astral);
  tree.File(
      "Root\\\xC3\x9C"
      "ber.mp3");  // Über.mp3
  // The root is given with a backslash at its end, and its label and playlist are still named
  // "Root".
  EXPECT_EQ(Build(tree.root() + "Root\\"), (LogList{japan + "\\" + album, "Root"}));
  EXPECT_EQ(tree.Read("Root\\" + japan + "_" + album + ".m3u8"),
            kMark + japan + "\\" + album + "\\" + astral + "\r\n" + japan + "\\" + album + "\\" + song + "\r\n");
  EXPECT_EQ(tree.Read("Root\\Root.m3u8"), kMark +
                                              "\xC3\x9C"
                                              "ber.mp3\r\n");
}

TEST(Win32Build, TheNameLimitCountsUtf8Bytes) {
  ScratchFolder tree;
  std::string cjk;
  for (int i = 0; i < 83; ++i) cjk += "\xE6\x9B\xB2";  // 83 characters: 249 UTF-8 bytes, 83 UTF-16 units
  // 249 + 2 + 4 = 255 bytes and 249 + 1 + 4 = 254. Counted in UTF-16 units they would be 89 and
  // 88, far below the limit, so a count in the wrong unit would let both through.
  const std::string atLimit = cjk + "xy.mp3", belowLimit = cjk + "x.mp3";  // 255 and 254 bytes
  tree.File("Root\\" + atLimit);
  tree.File("Root\\" + belowLimit);
  Build(tree.root() + "Root", kWindowNameLimit);
  // The window's limit leaves out the name of 255 bytes. The command line's limit, used next on
  // the same folder, lists both, so the second run also has to replace the first playlist.
  EXPECT_EQ(tree.Read("Root\\Root.m3u8"), kMark + belowLimit + "\r\n");
  Build(tree.root() + "Root", kCommandLineNameLimit);
  EXPECT_EQ(tree.Read("Root\\Root.m3u8"), kMark + belowLimit + "\r\n" + atLimit + "\r\n");
}

// B\Inner comes before B, so one playlist is finished when the read-only one stops the action.
// That leaves something to check on each side of the error: what was written stays, and what comes
// later must not appear.
TEST(Win32Build, AReadOnlyPlaylistStopsTheActionWithItsFullPathAndLeavesNoTemporaryFile) {
  // With workers, later playlists may already wait in temporary files when
  // the error comes; every one of them must go.
  for (const unsigned jobs : {1u, kDefaultJobs}) {
    ScratchFolder tree;
    tree.File("Music\\B\\Inner\\x.mp3");
    tree.File("Music\\B\\b.mp3");
    tree.File("Music\\top.mp3");
    // Twenty more albums give the workers playlists to prepare ahead of the one that fails.
    for (int i = 0; i < 20; ++i) tree.File("Music\\Later " + std::to_string(i) + "\\c.mp3");
    tree.File("Music\\B.m3u8", "old\r\n");
    tree.Attributes("Music\\B.m3u8", FILE_ATTRIBUTE_READONLY);
    LogList log;
    try {
      log = Build(tree.str() + "\\Music", kCommandLineNameLimit, jobs);
      ADD_FAILURE() << "expected an error";
    } catch (const PlaylistError& error) {
      EXPECT_EQ(std::string(error.what()), "Unable to create file \"" + tree.root() + "Music\\B.m3u8\"");
      // The reason is worded by the system, so the test asks just that there is one.
      EXPECT_FALSE(error.reason().empty());
    }
    EXPECT_EQ(tree.Read("Music\\B.m3u8"), "old\r\n");
    EXPECT_EQ(tree.Read("Music\\B_Inner.m3u8"), kMark + "B\\Inner\\x.mp3\r\n") << "written before the error";
    EXPECT_FALSE(tree.Exists("Music\\Music.m3u8")) << "nothing more is written";
    EXPECT_EQ(tree.Leftovers("Music"), std::vector<std::string>{}) << jobs << " jobs";
  }
}

// Both separators separate on Windows: a root written with '/', wholly or
// in part, names its playlists and writes its lines as one written with '\'.
TEST(Win32Build, ARootWrittenWithSlashesGivesWhatBackslashesGive) {
  ScratchFolder tree;
  tree.File("Music\\A\\B\\1.mp3");
  tree.File("Music\\top.mp3");
  // Takes the path by value, so the caller's copy keeps its backslashes.
  const auto slashed = [](std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  };
  const std::string root = tree.root() + "Music";
  // The four forms are all slashes, all slashes with one at the end, backslashes ending in a
  // slash, and slashes ending in a backslash. They share one tree, so the later rounds find the
  // playlists already there and must still log and leave the same ones.
  for (const std::string& form : {slashed(root), slashed(root) + "/", root + "/", slashed(tree.root()) + "Music\\"}) {
    EXPECT_EQ(Build(form), (LogList{"A\\B", "Music"})) << form;
    EXPECT_EQ(tree.Playlists("Music"), (std::vector<std::string>{"A_B.m3u8", "Music.m3u8"})) << form;
    EXPECT_EQ(tree.Read("Music\\A_B.m3u8"), kMark + "A\\B\\1.mp3\r\n") << form;
    EXPECT_EQ(tree.Read("Music\\Music.m3u8"), kMark + "top.mp3\r\n") << form;
    // A\B is flattened into a name in the root, so no playlist may turn up inside A.
    EXPECT_FALSE(tree.Exists("Music\\A\\B.m3u8")) << form;
    EXPECT_EQ(tree.Leftovers("Music"), std::vector<std::string>{}) << form;
  }
}

// The line forms on Windows: a full path is the drive's, with '\\' or with
// '/' asked for, and as a URI a "file:" one; a URI is the same bytes as on
// Linux, the mark as asked; lines from another folder lead from there.
// Prune reads each back.
TEST(Win32Build, EachLineFormLeadsToTheTrackAndPrunesItsStalePlaylists) {
  ScratchFolder tree;
  // '#' and the spaces show whether a name is escaped: as a URI "#1 Hits" becomes "%231%20Hits",
  // where %23 is the '#' and the 1 belongs to the name.
  tree.File("Music\\#1 Hits\\a b.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  // The absolute lines are expected to start with the path as the file system resolves it, which
  // need not be spelled like the one the test built, so it is asked for here.
  std::string full = fileSystem->ResolvedPath(tree.root() + "Music");
  ASSERT_FALSE(full.empty());
  std::string slashed = full;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  // An empty relativeTo or into leaves that option unset. Otherwise both are paths below the
  // scratch folder, and "." is the scratch folder itself, which is why its line starts with
  // "Music\".
  struct Case {
    const char* what;
    bool absolute, uri, slashes, mark;
    std::string relativeTo, into;
    std::string line;
  };
  const Case cases[] = {
      {"full path", true, false, false, true, "", "", full + "\\#1 Hits\\a b.mp3"},
      {"full path with '/'", true, false, true, false, "", "Lists", slashed + "/#1 Hits/a b.mp3"},
      {"full path as a URI", true, true, false, false, "", "Lists", "file:///" + slashed + "/%231%20Hits/a%20b.mp3"},
      {"a URI with the mark", false, true, false, true, "", "", "%231%20Hits/a%20b.mp3"},
      {"a URI from the music folder", false, true, false, false, "Music", "Lists", "%231%20Hits/a%20b.mp3"},
      {"from the folder above", false, false, false, false, ".", "", "Music\\#1 Hits\\a b.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions options;
    options.settings.absoluteLines = c.absolute;
    options.settings.uriLines = c.uri;
    options.settings.slashes = c.slashes;
    options.settings.byteOrderMark = c.mark;
    if (!c.relativeTo.empty()) options.settings.relativeTo = tree.root() + c.relativeTo;
    if (!c.into.empty()) options.into = tree.root() + c.into;
    options.prune = true;
    // Where this case's playlists land: the music folder itself, unless another folder is asked
    // for.
    const std::string lists = c.into.empty() ? "Music\\" : c.into + "\\";
    // A playlist of this form whose track is gone, and one of another root.
    std::string stale = c.line;
    // The last 'a' of each line is the start of the track's name, so "a b.mp3" turns into "gone
    // b.mp3" and the folder part stays right. The result has the case's own form but leads to no
    // file.
    stale.replace(stale.rfind("a"), 1, "gone");
    tree.File(lists + "Gone.m3u8", stale + "\r\n");
    // This track does not exist either, but its line leads outside the music folder, so pruning
    // must leave the playlist alone.
    tree.File(lists + "Other.m3u8", "..\\Other\\a.mp3\r\n");
    EXPECT_EQ(RunAction(*fileSystem, {tree.root() + "Music"}, options).status, 0);
    EXPECT_EQ(tree.Read(lists + "#1 Hits.m3u8"), (c.mark ? kMark : "") + c.line + "\r\n");
    EXPECT_FALSE(tree.Exists(lists + "Gone.m3u8")) << stale;
    EXPECT_TRUE(tree.Exists(lists + "Other.m3u8"));
    // Several cases share a folder, so what this one left is removed. Otherwise the next case
    // could pass on a playlist it did not write.
    for (const char* name : {"#1 Hits.m3u8", "Other.m3u8"}) std::filesystem::remove(tree.Native(lists + name));
  }
}

TEST(Win32Build, LinksBackIntoTheWalkArePassedOverFreeAndOthersFollowed) {
  ScratchFolder tree, elsewhere;
  elsewhere.File("Album\\x.mp3");
  tree.File("Music\\Loop\\a.mp3");
  tree.File("Music\\top.mp3");
  // "back" leads to Music and "self" to Loop, both already on the way down to the link, so
  // following either would never end.
  ASSERT_TRUE(tree.Link("Music\\Loop\\back", ".."));
  ASSERT_TRUE(tree.Link("Music\\Loop\\self", "."));
  // Above the root: the way back down to it is a plain folder name, which
  // only the folder's identity shows to be the root again.
  ASSERT_TRUE(tree.Link("Music\\up", ".."));
  // Leads to a folder outside the walk, which is to be followed and named after the link, not
  // after its target "Album".
  ASSERT_TRUE(tree.Link("Music\\Linked", elsewhere.root() + "Album"));
  const std::string root = tree.root() + "Music\\";
  for (const unsigned jobs : {1u, kDefaultJobs}) {
    const auto fileSystem = MakeNativeFileSystem();
    LogList log;
    FolderBudget budget = 100;
    BuildSettings settings;
    settings.jobs = jobs;
    testing::BuildLabelled(*fileSystem, log, root, budget, settings);
    // The last entry stays out of the sort, so the comparison still checks that the root comes
    // after its subfolders.
    std::sort(log.begin(), log.end() - 1);  // the listing's order is the file system's
    EXPECT_EQ(log, (LogList{"Linked", "Loop", "Music"})) << jobs << " jobs";
    // 100 - 4 = 96. "up" is paid for because it is a folder not seen before, but Music found
    // inside it is the root again and is free, as are "back" and "self".
    EXPECT_EQ(budget, 96) << "Music, Loop, up and Linked; a loop takes no unit";
    // "up" has no track of its own, so it costs a unit but gets no playlist.
    EXPECT_EQ(tree.Playlists("Music"), (std::vector<std::string>{"Linked.m3u8", "Loop.m3u8", "Music.m3u8"}));
    EXPECT_EQ(tree.Read("Music\\Linked.m3u8"), kMark + "Linked\\x.mp3\r\n");
    EXPECT_EQ(tree.Read("Music\\Loop.m3u8"), kMark + "Loop\\a.mp3\r\n");
    EXPECT_EQ(tree.Leftovers("Music"), std::vector<std::string>{});
  }
}

TEST(Win32Build, ARootDeeperThanMaxPathGetsAllItsPlaylists) {
  ScratchFolder tree;
  // Windows lists nothing this deep unless it is asked in the extended
  // form; Wine lists it either way, so this shows that form works end to end.
  const std::string leaf = "\xE6\x9B\xB2" + std::string(40, 'd');  // 曲ddd…
  // Each level adds a separator and 41 UTF-16 units, one for the first character and 40 for the
  // d's. The length is measured in the wide form because Windows counts its limit of 260 in those
  // units, not in UTF-8 bytes. The loop ends with the first path longer than 300.
  std::string deep = "Music";
  while (testing::NativePath(tree.root() + deep).wstring().size() <= 300) deep += "\\" + leaf;
  tree.File(deep + "\\Artist\\Album\\1 a.mp3");
  tree.File(deep + "\\Artist\\Album\\2 b.flac");
  tree.File(deep + "\\top.mp3");
  for (const unsigned jobs : {1u, kDefaultJobs}) {
    // The root is logged under its last folder name alone, however deep it lies.
    EXPECT_EQ(Build(tree.root() + deep, kCommandLineNameLimit, jobs), (LogList{"Artist\\Album", leaf}));
    EXPECT_EQ(tree.Read(deep + "\\Artist_Album.m3u8"), kMark + "Artist\\Album\\1 a.mp3\r\nArtist\\Album\\2 b.flac\r\n");
    EXPECT_EQ(tree.Read(deep + "\\" + leaf + ".m3u8"), kMark + "top.mp3\r\n");
    EXPECT_EQ(tree.Leftovers(deep), std::vector<std::string>{});
  }
}

// Under Wine every run after `wineserver -w` is the same process number, so
// a killed run's leftovers carry the names the next run tries first.
TEST(Win32Build, LeftoversOfAKilledRunWithTheSameProcessNumberArePassedOver) {
  // One job and twelve, so that the leftovers are met both without workers and with more workers
  // than there are albums.
  for (const unsigned jobs : {1u, 12u}) {
    ScratchFolder tree;
    for (int album = 0; album < 10; ++album) tree.File("Music\\A" + std::to_string(album) + "\\a.mp3");
    const std::string prefix = ".rivulist-" + std::to_string(::GetCurrentProcessId()) + "-";
    std::vector<std::string> leftovers;
    // For each of the first forty numbers both kinds of leftover are laid out, a folder with a
    // file inside and a single file, so a run has to get past taken names of either kind.
    for (int n = 0; n < 40; ++n) {
      leftovers.push_back(prefix + std::to_string(n));
      tree.File("Music\\" + leftovers.back() + "\\0\\0.tmp", "torn");
      leftovers.push_back(prefix + std::to_string(n) + ".tmp");
      tree.File("Music\\" + leftovers.back(), "torn");
    }
    Build(tree.str() + "\\Music", kCommandLineNameLimit, jobs);
    EXPECT_EQ(tree.Playlists("Music").size(), 10u) << jobs << " jobs";
    EXPECT_EQ(tree.Read("Music\\A7.m3u8"), kMark + "A7\\a.mp3\r\n");
    std::vector<std::string> left = tree.Leftovers("Music");
    std::sort(left.begin(), left.end());
    std::sort(leftovers.begin(), leftovers.end());
    // Comparing the whole list catches both mistakes at once: an extra name would be the run's
    // own, and a missing one would be a file it had no right to delete.
    EXPECT_EQ(left, leftovers) << "the run left its own staging folder, or removed another's";
  }
}

TEST(Win32Build, TwoRunsAtOnceLeaveEveryPlaylistWholeFromOneOfThem) {
  ScratchFolder tree;
  constexpr int kAlbums = 40;
  for (int i = 0; i < kAlbums; ++i) {
    for (const char* track : {"1 a.mp3", "2 b.flac", "3 c.wav"})
      tree.File("Music\\Album " + std::to_string(i) + "\\" + track);
  }
  const std::string root = tree.root() + "Music\\";
  // An exception that left a thread's function would end the whole process, so it is handed back
  // through the pointer and looked at after both runs are done.
  const auto run = [&root](bool byteOrderMark, std::exception_ptr& failure) {
    try {
      const auto fileSystem = MakeNativeFileSystem();
      LogList log;
      FolderBudget budget = kFolderBudgetPerAction;
      BuildSettings settings;
      // The two runs differ in the mark alone, so the first bytes of a playlist tell which run
      // wrote it.
      settings.byteOrderMark = byteOrderMark;
      testing::BuildLabelled(*fileSystem, log, root, budget, settings);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  // The first round creates the playlists, and later rounds replace those already there while the
  // other run may be doing the same.
  for (int round = 0; round < 3; ++round) {
    std::exception_ptr withMark, without;
    // std::thread copies its arguments, so the pointer is wrapped in a reference to let the result
    // reach this scope. It may be read once the thread has been joined.
    std::thread other(run, false, std::ref(without));
    run(true, withMark);
    other.join();
    // A run may lose a race for a name and stop with an error; it must
    // never leave a playlist that mixes the two, or any temporary file.
    for (const std::exception_ptr& failure : {withMark, without}) {
      if (!failure) continue;
      try {
        std::rethrow_exception(failure);
      } catch (const PlaylistError& error) {
        ::testing::Test::RecordProperty("lost race", error.what());
      } catch (const std::exception& error) {
        ADD_FAILURE() << "not a playlist error: " << error.what();
      }
    }
    for (int i = 0; i < kAlbums; ++i) {
      const std::string album = "Album " + std::to_string(i);
      if (!tree.Exists("Music\\" + album + ".m3u8")) {
        // A playlist may be missing just when at least one run stopped with an error. After two
        // successful runs each album must have one.
        EXPECT_TRUE(withMark || without) << album << " is missing after two successful runs";
        continue;
      }
      const std::string bytes = tree.Read("Music\\" + album + ".m3u8");
      const std::string lines = album + "\\1 a.mp3\r\n" + album + "\\2 b.flac\r\n" + album + "\\3 c.wav\r\n";
      // Each playlist must match one run's output from the first byte to the last. A torn file, or
      // one with a doubled mark or repeated lines, equals neither.
      EXPECT_TRUE(bytes == lines || bytes == kMark + lines) << album << ": " << bytes;
    }
    EXPECT_EQ(tree.Leftovers("Music"), std::vector<std::string>{}) << "round " << round;
  }
}

}  // namespace
}  // namespace rivulist
