// The watch on the Windows program's file system and its subtree watches,
// in real folders.
#include "playlist/Watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChangeWatch.h"
#include "tests/ForwardingFileSystem.h"
#include "tests/WatchHarness.h"
#include "tests/playlist/TreeChanges.h"
#include "tests/win32/ScratchFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using namespace testing;

using std::chrono::milliseconds;

// A tree of `tracks` below Music in a scratch folder.
void Make(const ScratchFolder& tree, const std::vector<std::string>& tracks) {
  for (const std::string& track : tracks) Touch(tree.Native("Music") / NativePath(track));
}

// What a fresh run writes on a copy of the tree as it is now, playlists and
// all: the playlists of its `lists` folder.
std::map<std::string, Lying> FreshRunOnACopy(const ScratchFolder& tree, const std::string& lists, RunOptions options) {
  ScratchFolder copy;
  fs::copy(NativePath(tree.str()), copy.Native("tree"), fs::copy_options::recursive);
  if (lists != "Music") options.into = copy.str() + "\\tree\\" + lists;
  RunAction(*MakeNativeFileSystem(), {copy.str() + "\\tree\\Music"}, options);
  return PlaylistsIn(copy.Native("tree\\" + lists));
}

// After each change settles, the watch leaves the playlists as a fresh run
// on a copy of the changed tree leaves them, and writes again none whose
// bytes stay. The cases that add a symbolic link are left out: Windows
// lets only an administrator, or a developer's machine, make one, and the
// standard library MinGW builds with makes none at all; how the walk takes
// links on Windows is shown by the builder's tests.
class WatchFormOnWindows : public ::testing::TestWithParam<Form> {};

TEST_P(WatchFormOnWindows, KeepsWhatAFreshRunOfTheChangedTreeWrites) {
  const Form& form = GetParam();
  for (const Change& change : kChanges) {
    if (change.link) continue;
    SCOPED_TRACE(change.what);
    ScratchFolder tree, outside;
    Make(tree, change.tracks);
    const std::string lists = form.into ? "Lists" : "Music";
    RunOptions options = OptionsFor(form);
    if (form.into) options.into = tree.str() + "\\" + lists;

    Watching watching({tree.str() + "\\Music"}, options);
    ASSERT_TRUE(watching.hearing.After(0)) << "the first run never ended";
    const std::size_t updates = watching.hearing.Updates();
    change.change(tree.Native("Music"), NativePath(outside.str()));
    // Taken before the update can follow, which waits for the settle time.
    const auto before = PlaylistsIn(tree.Native(lists));
    ASSERT_TRUE(watching.hearing.QuietAfter(updates)) << "no update followed the change";
    const auto updated = PlaylistsIn(tree.Native(lists));
    EXPECT_EQ(watching.hearing.TakeSaid(), std::vector<std::string>{});

    for (const auto& [name, lying] : updated) {
      const auto old = before.find(name);
      if (old != before.end() && old->second.bytes == lying.bytes) {
        EXPECT_EQ(old->second.inode, lying.inode) << name << " was written again with the same bytes";
      }
    }
    const auto fresh = FreshRunOnACopy(tree, lists, OptionsFor(form));
    ExpectSame(updated, fresh);
  }
}

INSTANTIATE_TEST_SUITE_P(Watch, WatchFormOnWindows, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return FormName(info.param); });

// The watch's own writes are no change, into the root or into a folder
// beside it: after the first run, and after an update, it waits, however
// many playlists it wrote. A new album is listed with the folder above it,
// and nothing else is.
TEST(WatchOnWindows, ListsOnlyWhatChangedAndHearsNoneOfItsOwnWrites) {
  for (const bool into : {false, true}) {
    SCOPED_TRACE(into ? "into a folder beside the root" : "into the root");
    ScratchFolder tree;
    for (int artist = 0; artist < 20; ++artist) {
      for (int album = 0; album < 5; ++album) {
        tree.File("Music\\Artist " + std::to_string(artist) + "\\Album " + std::to_string(album) + "\\1.mp3");
      }
    }
    RunOptions options;
    options.prune = true;
    if (into) options.into = tree.str() + "\\Lists";
    const std::string music = tree.str() + "\\Music";
    Watching watching({music}, options);
    ASSERT_TRUE(watching.hearing.QuietAfter(0));
    EXPECT_EQ(watching.hearing.Updates(), 1u) << "the first run's own playlists were taken for changes";
    watching.hearing.TakeVisited();
    // Wine may hand on the first run's own changes only after the quiet
    // time; it hands them on before the next change's, so an update they
    // bring is counted, or its folders visited, below.

    tree.File("Music\\Artist 3\\New\\1.mp3");
    ASSERT_TRUE(watching.hearing.QuietAfter(1));
    EXPECT_EQ(watching.hearing.Updates(), 2u) << "the update's own playlist was taken for a change";
    EXPECT_EQ(watching.hearing.LastWritten(), 1u);
    std::vector<std::string> visited = watching.hearing.TakeVisited();
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (std::vector<std::string>{music + "\\Artist 3\\", music + "\\Artist 3\\New\\"}));

    // A track added to an album lists that album alone.
    tree.File("Music\\Artist 7\\Album 2\\2.mp3");
    ASSERT_TRUE(watching.hearing.QuietAfter(2));
    EXPECT_EQ(watching.hearing.TakeVisited(), std::vector<std::string>{music + "\\Artist 7\\Album 2\\"});
  }
}

// A thousand changes in a burst are one update, which writes what they
// come to. Wine makes files slower than Linux does: a longer settle time.
TEST(WatchOnWindows, TakesABurstOfChangesAsOneUpdate) {
  ScratchFolder tree;
  tree.File("Music\\Artist\\Album\\1.mp3");
  Watching watching({tree.str() + "\\Music"}, {}, {milliseconds(1000), milliseconds(300000), {}});
  ASSERT_TRUE(watching.hearing.QuietAfter(0));
  for (int track = 0; track < 1000; ++track) tree.File("Music\\Artist\\Burst\\" + std::to_string(track) + ".mp3");
  ASSERT_TRUE(watching.hearing.QuietAfter(1));
  EXPECT_EQ(watching.hearing.Updates(), 2u);
  const std::string lines = tree.Read("Music\\Artist_Burst.m3u8");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1000);
  EXPECT_NE(lines.find("Artist\\Burst\\999.mp3\r\n"), std::string::npos);
}

// A stop during an update ends it as a stop ends a run: nothing it staged
// is left beside the playlists.
TEST(WatchOnWindows, AStopDuringAnUpdateLeavesNothingStaged) {
  ScratchFolder tree;
  tree.File("Music\\Artist\\Album\\1.mp3");
  Watching watching({tree.str() + "\\Music"}, {});
  ASSERT_TRUE(watching.hearing.QuietAfter(0));
  // Many playlists to write, so that others are staged when the stop comes.
  watching.StopAfter(10);
  for (int album = 0; album < 300; ++album) tree.File("Music\\Artist\\New " + std::to_string(album) + "\\1.mp3");
  for (auto start = std::chrono::steady_clock::now(); tree.Playlists("Music").size() < 11;) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, kGiveUp) << "no update began";
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_TRUE(watching.Stop()) << "the stop came between updates";
  EXPECT_LT(tree.Playlists("Music").size(), 301u);
  EXPECT_EQ(tree.Leftovers("Music"), std::vector<std::string>{});
}

// A watch as on a share: it hears nothing another computer changes.
class DeafWatch final : public ChangeWatch {
 public:
  bool CoversSubfolders() const override { return true; }
  WatchAdded Add(const std::string&, std::uint64_t& id, std::string&) override {
    id = ++lastId_;
    return WatchAdded::Added;
  }
  void Remove(std::uint64_t) override {}
  void Wait(std::chrono::milliseconds timeout, std::vector<FolderChange>&) override {
    std::this_thread::sleep_for(timeout);
  }
  std::string Limit() const override { return {}; }

 private:
  std::uint64_t lastId_ = 0;
};

// A root on a network drive or share is walked again every --poll time,
// said once, and a change no notification tells of is still brought in.
TEST(WatchOnWindows, ARootOnAShareIsWalkedAgainEveryPollTime) {
  ScratchFolder tree;
  Make(tree, kLibrary);
  const std::string music = tree.str() + "\\Music";
  Watching watching({music}, {}, {kSettle, milliseconds(200), {}}, std::make_unique<StoredOn>(StorageKind::Remote),
                    std::make_unique<DeafWatch>());
  ASSERT_TRUE(watching.hearing.After(0)) << "the first run never ended";
  tree.File("Music\\Artist\\Album\\3 Three.mp3");
  fs::remove_all(tree.Native("Music\\Other"));
  // The update after the next one began after the change.
  ASSERT_TRUE(watching.hearing.After(watching.hearing.Updates() + 1)) << "no walk followed";
  const auto fresh = FreshRunOnACopy(tree, "Music", {});
  const auto updated = PlaylistsIn(tree.Native("Music"));
  ExpectSame(updated, fresh);
  EXPECT_EQ(watching.hearing.TakeSaid(),
            std::vector<std::string>{"'" + music + "' is on a network share: checking every 0.2 s"});
}

// A root named by a UNC path is on a share: the file system says so, and
// the watch walks it again every poll time, said once, and brings in a
// change. Under Wine the share is a folder of its prefix; a drive mapped to
// a share is one only when Wine's registry says so before its session
// starts, which a test inside the session cannot arrange.
TEST(WatchOnWindows, AUncRootIsOnAShareAndIsWalkedAgainEveryPollTime) {
  ScratchFolder tree;
  Make(tree, kLibrary);
  const std::string share = tree.Shared();
  if (share.empty() || !tree.Exists("Music") || !MakeNativeFileSystem()->IsDirectory(share + "\\Music")) {
    GTEST_SKIP() << "this system gives the folder no UNC path";
  }
  const std::string music = share + "\\Music";
  const auto fileSystem = MakeNativeFileSystem();
  EXPECT_EQ(fileSystem->StorageOf(music), StorageKind::Remote);
  EXPECT_EQ(fileSystem->StorageOf("\\\\?\\UNC" + music.substr(1)), StorageKind::Remote);
  EXPECT_EQ(fileSystem->StorageOf(tree.str() + "\\Music"), StorageKind::Local);

  Watching watching({music}, {}, {kSettle, milliseconds(200), {}});
  ASSERT_TRUE(watching.hearing.After(0)) << "the first run never ended";
  tree.File("Music\\Artist\\Album\\3 Three.mp3");
  fs::remove_all(tree.Native("Music\\Other"));
  // The update after the next one began after the change.
  ASSERT_TRUE(watching.hearing.After(watching.hearing.Updates() + 1)) << "no walk followed";
  const auto fresh = FreshRunOnACopy(tree, "Music", {});
  const auto updated = PlaylistsIn(tree.Native("Music"));
  ExpectSame(updated, fresh);
  EXPECT_EQ(watching.hearing.TakeSaid(),
            std::vector<std::string>{"'" + music + "' is on a network share: checking every 0.2 s"});
}

}  // namespace
}  // namespace rivulist
