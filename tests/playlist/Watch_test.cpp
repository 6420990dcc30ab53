#include "playlist/Watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChangeWatch.h"
#include "playlist/PathRules.h"
#include "tests/ReadOnlyView.h"
#include "tests/TempFolder.h"
#include "tests/WatchHarness.h"
#include "tests/playlist/TreeChanges.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using namespace testing;

using std::chrono::milliseconds;

// Without the mark, as the Linux program writes by default.
RunOptions PlainOptionsFor(const Form& form) {
  RunOptions options = OptionsFor(form);
  options.settings.byteOrderMark = false;
  return options;
}

// The folders the system watches for this process, as it tells them.
std::size_t WatchesOfThisProcess() {
  std::size_t watches = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fdinfo")) {
    std::ifstream info(entry.path());
    for (std::string line; std::getline(info, line);) watches += line.starts_with("inotify wd:") ? 1 : 0;
  }
  return watches;
}

// A copy of a watched tree, playlists and all, made while the watch waits:
// each change is made to it too, and a fresh run then brings it up to date,
// leaving what the watch must leave. A playlist the watch writes that a
// fresh run would not touch shows as one the copy does not have.
class Twin {
 public:
  explicit Twin(const fs::path& tree) {
    fs::copy(tree, copy_.path() / "tree", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  fs::path tree() const { return copy_.path() / "tree"; }
  const fs::path& outside() const { return outside_.path(); }

  // The playlists of its `lists` folder once a fresh run with `options`
  // brought it up to date.
  std::map<std::string, Lying> FreshRun(const std::string& lists, RunOptions options) const {
    if (lists != "Music") options.into = (tree() / lists).string();
    RunAction(*MakeNativeFileSystem(), {(tree() / "Music").string()}, options);
    return PlaylistsIn(tree() / lists);
  }

 private:
  TempFolder copy_;
  TempFolder outside_;
};

// After each change settles, the watch leaves the playlists as a fresh run
// on a copy of the changed tree leaves them, and writes again none whose
// bytes stay.
class WatchForm : public ::testing::TestWithParam<Form> {};

TEST_P(WatchForm, KeepsWhatAFreshRunOfTheChangedTreeWrites) {
  const Form& form = GetParam();
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.what);
    TempFolder tree, outside;
    const fs::path music = tree.path() / "Music";
    for (const std::string& track : change.tracks) Touch(music / track);
    const std::string lists = form.into ? "Lists" : "Music";
    RunOptions options = PlainOptionsFor(form);
    if (form.into) options.into = (tree.path() / lists).string();

    Watching watching({music.string()}, options);
    ASSERT_TRUE(watching.hearing.QuietAfter(0)) << "the first run never ended";
    const std::size_t updates = watching.hearing.Updates();
    const Twin twin(tree.path());
    change.change(music, outside.path());
    // Taken before the update can follow, which waits for the settle time.
    const auto before = PlaylistsIn(tree.path() / lists);
    change.change(twin.tree() / "Music", twin.outside());
    ASSERT_TRUE(watching.hearing.QuietAfter(updates)) << "no update followed the change";
    const auto updated = PlaylistsIn(tree.path() / lists);
    EXPECT_EQ(watching.hearing.TakeSaid(), std::vector<std::string>{});

    for (const auto& [name, lying] : updated) {
      const auto old = before.find(name);
      if (old != before.end() && old->second.bytes == lying.bytes) {
        EXPECT_EQ(old->second.inode, lying.inode) << name << " was written again with the same bytes";
      }
    }
    ExpectSame(updated, twin.FreshRun(lists, PlainOptionsFor(form)));
  }
}

INSTANTIATE_TEST_SUITE_P(Watch, WatchForm, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return FormName(info.param); });

// The watches follow the folders: a folder moved within the tree is still
// seen where it went, and what lies below it; a folder left out by its mark
// is seen losing it; a folder moved out is heard no more.
TEST(Watch, FollowsFoldersAsTheyMoveAndAreMarked) {
  TempFolder tree, outside;
  const fs::path music = tree.path() / "Music";
  for (const std::string& track : kLibrary) Touch(music / track);
  Touch(music / "Artist/Album/CD2/1.mp3");
  RunOptions options;
  options.settings.byteOrderMark = false;
  Watching watching({music.string()}, options);
  ASSERT_TRUE(watching.hearing.QuietAfter(0));
  const Twin twin(tree.path());
  struct Step {
    const char* what;
    std::function<void(const fs::path& music)> change;
  };
  const Step steps[] = {
      {"an album moved", [](const fs::path& m) { fs::rename(m / "Artist/Album", m / "Other/Moved"); }},
      {"a track added to the moved album's disc", [](const fs::path& m) { Touch(m / "Other/Moved/CD2/2.mp3"); }},
      {"a mark added", [](const fs::path& m) { std::ofstream(m / "Other/Moved/.nomedia"); }},
      {"a track added below the mark", [](const fs::path& m) { Touch(m / "Other/Moved/CD2/3.mp3"); }},
      {"the mark removed", [](const fs::path& m) { fs::remove(m / "Other/Moved/.nomedia"); }},
      {"a track added to the disc again", [](const fs::path& m) { Touch(m / "Other/Moved/CD2/4.mp3"); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::size_t updates = watching.hearing.Updates();
    step.change(music);
    step.change(twin.tree() / "Music");
    // Below the mark nothing is walked, so nothing may follow.
    if (std::string(step.what) == "a track added below the mark") {
      std::this_thread::sleep_for(kQuiet);
    } else {
      ASSERT_TRUE(watching.hearing.QuietAfter(updates)) << "no update followed";
    }
    ExpectSame(PlaylistsIn(music), twin.FreshRun("Music", options));
  }
  // Moved out, it is no folder of the tree any more, and the system
  // watches it, and its disc, no more.
  std::size_t updates = watching.hearing.Updates();
  const std::size_t watches = WatchesOfThisProcess();
  fs::rename(music / "Other/Moved", outside.path() / "Moved");
  ASSERT_TRUE(watching.hearing.QuietAfter(updates));
  EXPECT_EQ(WatchesOfThisProcess(), watches - 2);
  updates = watching.hearing.Updates();
  Touch(outside.path() / "Moved/CD2/5.mp3");
  Touch(outside.path() / "Moved/6.mp3");
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(watching.hearing.Updates(), updates) << "a folder moved out of the tree is still watched";
}

// Several roots in one watch, one inside the other: a folder of both is
// watched once, and a change there brings both roots' playlists up to date.
TEST(Watch, KeepsSeveralRootsOneInsideAnother) {
  TempFolder tree;
  const fs::path music = tree.path() / "Music";
  for (const std::string& track : kLibrary) Touch(music / track);
  RunOptions options;
  options.settings.byteOrderMark = false;
  const std::vector<std::string> roots = {music.string(), (music / "Artist").string()};
  Watching watching(roots, options);
  ASSERT_TRUE(watching.hearing.QuietAfter(0));
  const Twin twin(tree.path());
  const auto change = [](const fs::path& m) {
    Touch(m / "Artist/Album/3.mp3");
    Touch(m / "Artist/Live/CD2/1.mp3");
    fs::remove(m / "Other/Album/1.flac");
  };
  change(music);
  change(twin.tree() / "Music");
  ASSERT_TRUE(watching.hearing.QuietAfter(1));
  EXPECT_EQ(watching.hearing.Updates(), 2u) << "one change came as several updates";
  RunAction(*MakeNativeFileSystem(), {(twin.tree() / "Music").string(), (twin.tree() / "Music/Artist").string()},
            options);
  ExpectSame(PlaylistsIn(music), PlaylistsIn(twin.tree() / "Music"));
  ExpectSame(PlaylistsIn(music / "Artist"), PlaylistsIn(twin.tree() / "Music/Artist"));
  EXPECT_TRUE(PlaylistsIn(music / "Artist").contains("Live_CD2.m3u8"));
}

// The watch's own writes are no change: after the first run, and after an
// update, it waits, however many playlists it wrote. A new album is listed
// with the folder above it, and nothing else is.
TEST(Watch, ListsOnlyWhatChangedAndHearsNoneOfItsOwnWrites) {
  TempFolder tree;
  const fs::path music = tree.path() / "Music";
  for (int artist = 0; artist < 20; ++artist) {
    for (int album = 0; album < 5; ++album) {
      Touch(music / ("Artist " + std::to_string(artist)) / ("Album " + std::to_string(album)) / "1.mp3");
    }
  }
  RunOptions options;
  options.prune = true;
  Watching watching({music.string()}, options);
  ASSERT_TRUE(watching.hearing.QuietAfter(0));
  EXPECT_EQ(watching.hearing.Updates(), 1u) << "the first run's own playlists were taken for changes";
  watching.hearing.TakeVisited();

  Touch(music / "Artist 3/New/1.mp3");
  ASSERT_TRUE(watching.hearing.QuietAfter(1));
  EXPECT_EQ(watching.hearing.Updates(), 2u) << "the update's own playlist was taken for a change";
  EXPECT_EQ(watching.hearing.LastWritten(), 1u);
  std::vector<std::string> visited = watching.hearing.TakeVisited();
  std::sort(visited.begin(), visited.end());
  EXPECT_EQ(visited, (std::vector<std::string>{music.string() + "/Artist 3/", music.string() + "/Artist 3/New/"}));

  // A track added to an album lists that album alone.
  Touch(music / "Artist 7/Album 2/2.mp3");
  ASSERT_TRUE(watching.hearing.QuietAfter(2));
  EXPECT_EQ(watching.hearing.TakeVisited(), std::vector<std::string>{music.string() + "/Artist 7/Album 2/"});
}

// A thousand changes in a burst are one update, which writes what they
// come to.
TEST(Watch, TakesABurstOfChangesAsOneUpdate) {
  TempFolder tree;
  const fs::path music = tree.path() / "Music";
  Touch(music / "Artist/Album/1.mp3");
  Watching watching({music.string()}, {}, {milliseconds(500), milliseconds(300000), {}});
  ASSERT_TRUE(watching.hearing.QuietAfter(0));
  for (int track = 0; track < 1000; ++track) Touch(music / "Artist/Burst" / (std::to_string(track) + ".mp3"));
  ASSERT_TRUE(watching.hearing.QuietAfter(1));
  EXPECT_EQ(watching.hearing.Updates(), 2u);
  const auto lists = PlaylistsIn(music);
  ASSERT_TRUE(lists.contains("Artist_Burst.m3u8"));
  EXPECT_EQ(std::count(lists.at("Artist_Burst.m3u8").bytes.begin(), lists.at("Artist_Burst.m3u8").bytes.end(), '\n'),
            1000);
}

// A change that lands while an update runs is not lost: it starts the
// next update.
TEST(Watch, AChangeDuringAnUpdateStartsTheNext) {
  TempFolder tree;
  const fs::path music = tree.path() / "Music";
  for (const std::string& track : kLibrary) Touch(music / track);
  RunOptions options;
  options.settings.byteOrderMark = false;
  Watching watching({music.string()}, options);
  ASSERT_TRUE(watching.hearing.QuietAfter(0));
  const Twin twin(tree.path());
  const auto later = [](const fs::path& m) { Touch(m / "Other/Album/2.flac"); };
  watching.hearing.DuringNextUpdate([&] { later(music); });
  Touch(music / "Artist/Album/3.mp3");
  Touch(twin.tree() / "Music/Artist/Album/3.mp3");
  later(twin.tree() / "Music");
  ASSERT_TRUE(watching.hearing.QuietAfter(1));
  EXPECT_EQ(watching.hearing.Updates(), 3u);
  ExpectSame(PlaylistsIn(music), twin.FreshRun("Music", options));
}

// A stop during an update ends it as a stop ends a run: nothing it staged
// is left beside the playlists.
TEST(Watch, AStopDuringAnUpdateLeavesNothingStaged) {
  TempFolder tree;
  const fs::path music = tree.path() / "Music";
  Touch(music / "Artist/Album/1.mp3");
  Watching watching({music.string()}, {});
  ASSERT_TRUE(watching.hearing.QuietAfter(0));
  // Many playlists to write, so that others are staged when the stop comes.
  watching.StopAfter(10);
  for (int album = 0; album < 300; ++album) Touch(music / "Artist" / ("New " + std::to_string(album)) / "1.mp3");
  for (auto start = std::chrono::steady_clock::now(); PlaylistsIn(music).size() < 11;) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, kGiveUp) << "no update began";
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_TRUE(watching.Stop()) << "the stop came between updates";
  EXPECT_LT(PlaylistsIn(music).size(), 301u);
  for (const fs::directory_entry& entry : fs::directory_iterator(music)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".rivulist-")) << entry.path();
  }
}

// An update that cannot write is said, and the watch goes on: the next
// change, once the folder takes playlists again, writes what was missed.
TEST(Watch, GoesOnAfterAnUpdateThatCannotWrite) {
  TempFolder tree;
  const fs::path music = tree.path() / "Music";
  Touch(music / "Artist/Album/1.mp3");
  RunAction(*MakeNativeFileSystem(), {music.string()}, {});
  ReadOnlyView view(music);
  if (!view.failure().empty()) GTEST_SKIP() << "no read-only view of a folder: " << view.failure();
  // Watched through the view, changed around it.
  Watching watching({view.str()}, {});
  ASSERT_TRUE(watching.hearing.QuietAfter(0));
  Touch(music / "Artist/Album/2.mp3");
  ASSERT_TRUE(watching.hearing.QuietAfter(1));
  const std::vector<std::string> said = watching.hearing.TakeSaid();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("Read-only file system"), std::string::npos) << said[0];

  ASSERT_TRUE(view.MakeWritable()) << view.failure();
  const std::size_t updates = watching.hearing.Updates();
  Touch(music / "Artist/Live/1.mp3");
  ASSERT_TRUE(watching.hearing.QuietAfter(updates));
  EXPECT_EQ(watching.hearing.TakeSaid(), std::vector<std::string>{});
  const auto lists = PlaylistsIn(music);
  ASSERT_TRUE(lists.contains("Artist_Album.m3u8"));
  EXPECT_EQ(lists.at("Artist_Album.m3u8").bytes,
            "\xEF\xBB\xBF"
            "Artist/Album/1.mp3\r\nArtist/Album/2.mp3\r\n");
  EXPECT_TRUE(lists.contains("Artist_Live.m3u8"));
}

}  // namespace
}  // namespace rivulist
