#include "playlist/Watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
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

RunOptions OptionsFor(const Form& form) {
  RunOptions options;
  options.prune = form.prune;
  options.settings.includeSubfolders = form.gather;
  options.settings.exclude = form.exclude;
  options.settings.byteOrderMark = false;
  return options;
}

// What a fresh run writes on a copy of the tree as it is now, playlists and
// all: the playlists of its `lists` folder.
std::map<std::string, Lying> FreshRunOnACopy(const fs::path& tree, const std::string& lists, RunOptions options) {
  TempFolder copy;
  fs::copy(tree, copy.path() / "tree", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const fs::path music = copy.path() / "tree/Music";
  if (lists != "Music") options.into = (copy.path() / "tree" / lists).string();
  const auto fileSystem = MakeNativeFileSystem();
  RunAction(*fileSystem, {music.string()}, options);
  return PlaylistsIn(copy.path() / "tree" / lists);
}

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
    RunOptions options = OptionsFor(form);
    if (form.into) options.into = (tree.path() / lists).string();

    Watching watching({music.string()}, options);
    ASSERT_TRUE(watching.hearing.After(0)) << "the first run never ended";
    const std::size_t updates = watching.hearing.Updates();
    change.change(music, outside.path());
    // Taken before the update can follow, which waits for the settle time.
    const auto before = PlaylistsIn(tree.path() / lists);
    ASSERT_TRUE(watching.hearing.QuietAfter(updates)) << "no update followed the change";
    const auto updated = PlaylistsIn(tree.path() / lists);
    EXPECT_EQ(watching.hearing.TakeSaid(), std::vector<std::string>{});

    for (const auto& [name, lying] : updated) {
      const auto old = before.find(name);
      if (old != before.end() && old->second.bytes == lying.bytes) {
        EXPECT_EQ(old->second.inode, lying.inode) << name << " was written again with the same bytes";
      }
    }
    const auto fresh = FreshRunOnACopy(tree.path(), lists, OptionsFor(form));
    ASSERT_EQ(fresh.size(), updated.size());
    for (const auto& [name, lying] : fresh) {
      ASSERT_TRUE(updated.contains(name)) << name;
      EXPECT_EQ(updated.at(name).bytes, lying.bytes) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Watch, WatchForm, ::testing::ValuesIn(kForms), [](const auto& info) {
  std::string name;
  for (const char c : std::string(info.param.what)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
  }
  return name;
});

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
