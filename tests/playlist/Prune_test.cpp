#include "playlist/Prune.h"

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/Program.h"
#include "tests/ForwardingFileSystem.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::ForwardingFileSystem;
using testing::ForwardingOwnFolder;
using testing::ForwardingPlaylistFolder;
using testing::TempFolder;

struct Pruned {
  std::vector<std::string> removed, failed, changed;
};

Pruned Prune(FileSystem& fileSystem, PlaylistFolder& folder, const std::string& root) {
  Pruned pruned;
  PruneStalePlaylists(fileSystem, folder, root, {}, {},
                      {[&](const std::string& name) { pruned.removed.push_back(name); },
                       [&](const std::string& message) { pruned.failed.push_back(message); },
                       [&](const std::string& message) { pruned.changed.push_back(message); }});
  return pruned;
}

std::unique_ptr<PlaylistFolder> OpenRoot(FileSystem& fileSystem, const std::string& root) {
  std::string reason;
  auto folder = fileSystem.OpenPlaylistFolder(root, reason);
  EXPECT_TRUE(folder) << reason;
  return folder;
}

// Between the read that found the playlist stale and its removal, someone
// renames a hand-made list over it.
class SwappingFolder final : public ForwardingPlaylistFolder {
 public:
  SwappingFolder(std::unique_ptr<PlaylistFolder> real, fs::path from, fs::path to)
      : ForwardingPlaylistFolder(std::move(real)), from_(std::move(from)), to_(std::move(to)) {}
  std::unique_ptr<OwnFolder> MakeFolder(const std::string& name, CreateResult& result, std::string& reason) override {
    auto real = ForwardingPlaylistFolder::MakeFolder(name, result, reason);
    return real ? std::make_unique<Aside>(*this, std::move(real)) : nullptr;
  }

 private:
  class Aside final : public ForwardingOwnFolder {
   public:
    Aside(SwappingFolder& owner, std::unique_ptr<OwnFolder> real)
        : ForwardingOwnFolder(std::move(real)), owner_(owner) {}
    MoveResult MoveHere(const std::string& source, const std::string& name, std::string& reason) override {
      if (source == owner_.to_.filename().string()) fs::rename(owner_.from_, owner_.to_);
      return ForwardingOwnFolder::MoveHere(source, name, reason);
    }

   private:
    SwappingFolder& owner_;
  };

  const fs::path from_, to_;
};

TEST(Prune, AListRenamedOverAStalePlaylistBeforeItsRemovalIsKept) {
  TempFolder parent;
  const std::string handMade = "#EXTM3U\r\n#EXTINF:1,x\r\nGone/1.mp3\r\n";
  parent.File("mine.m3u8", handMade);
  parent.File("Music/Swapped.m3u8", "Gone/1.mp3\r\n");
  parent.File("Music/Stale.m3u8", "Gone/2.mp3\r\n");
  const std::string root = parent.root() + "Music/";
  const auto fileSystem = MakeNativeFileSystem();
  SwappingFolder folder(OpenRoot(*fileSystem, root), parent.path() / "mine.m3u8", parent.path() / "Music/Swapped.m3u8");
  const Pruned pruned = Prune(*fileSystem, folder, root);
  EXPECT_EQ(parent.Read("Music/Swapped.m3u8"), handMade);
  EXPECT_EQ(pruned.removed, std::vector<std::string>{"Stale.m3u8"});
  EXPECT_EQ(pruned.changed,
            std::vector<std::string>{"Kept \"" + root + "Swapped.m3u8\": it was replaced while it was pruned"});
  EXPECT_TRUE(pruned.failed.empty());
  EXPECT_EQ(parent.Playlists(), std::vector<std::string>{});
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(parent.path() / "Music")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"Swapped.m3u8"}) << "nothing moved aside is left behind";
}

class Captured final : public Console {
 public:
  void Out(std::string_view text) override { out.append(text); }
  void Err(std::string_view text) override { err.append(text); }
  bool ErrIsTerminal() override { return false; }
  std::string out, err;
};

// Once the walk is done, as the pruning lists the root, the root is renamed
// away and a link to another folder takes its path.
class RootSwappingFileSystem final : public ForwardingFileSystem {
 public:
  RootSwappingFileSystem(fs::path root, fs::path victim) : root_(std::move(root)), victim_(std::move(victim)) {}
  std::unique_ptr<PlaylistFolder> OpenPlaylistFolder(const std::string& folder, std::string& reason) override {
    ++opens;
    return ForwardingFileSystem::OpenPlaylistFolder(folder, reason);
  }
  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    // The walk lists the root first; the second listing is the pruning's.
    if (folder == root_.string() + "/" && ++rootListings_ == 2) {
      fs::rename(root_, root_.string() + ".moved");
      fs::create_directory_symlink(victim_, root_);
    }
    return ForwardingFileSystem::ListFolder(folder, listing);
  }
  int opens = 0;

 private:
  const fs::path root_, victim_;
  int rootListings_ = 0;
};

TEST(Prune, ARootSwappedForALinkAfterTheWalkRemovesNothingElsewhere) {
  TempFolder parent;
  parent.File("Music/Album/1.mp3");
  parent.File("victim/precious.m3u8", "Gone/1.mp3\r\n");
  RootSwappingFileSystem fileSystem(parent.path() / "Music", parent.path() / "victim");
  Captured console;
  const ProgramOutcome outcome = RunCommandLine(fileSystem, {"-j1", "--prune", parent.root() + "Music"}, console, {});
  EXPECT_EQ(outcome.status, 0) << console.err;
  EXPECT_TRUE(fs::is_symlink(parent.path() / "Music")) << "the swap took place";
  ASSERT_TRUE(parent.Exists("victim/precious.m3u8"));
  EXPECT_EQ(parent.Read("victim/precious.m3u8"), "Gone/1.mp3\r\n");
  EXPECT_TRUE(parent.Exists("Music.moved/Album.m3u8")) << "the run wrote into the folder it opened";
  EXPECT_EQ(fileSystem.opens, 1) << "the run and its pruning share one open root";
}

// A stale playlist that cannot be removed is named, with the system's
// reason, whatever step of the removal the system refused.
TEST(Prune, AFailedRemovalSaysWhichFileAndWhy) {
  TempFolder tree, mountPoint;
  tree.File("Album/1.mp3");
  tree.File("Gone.m3u8", "Gone/1.mp3\r\n");
  if (::mount(tree.str().c_str(), mountPoint.str().c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here (needs root): " << std::strerror(errno);
  }
  const auto fileSystem = MakeNativeFileSystem();
  Captured first;
  EXPECT_EQ(RunCommandLine(*fileSystem, {mountPoint.str()}, first, {}).status, 0) << first.err;
  if (::mount(nullptr, mountPoint.str().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    ::umount2(mountPoint.str().c_str(), MNT_DETACH);
    GTEST_SKIP() << "cannot make the mount read-only: " << std::strerror(errno);
  }
  Captured console;
  const ProgramOutcome outcome = RunCommandLine(*fileSystem, {"--prune", mountPoint.str()}, console, {});
  ::umount2(mountPoint.str().c_str(), MNT_DETACH);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(console.err,
            "rivulist: Unable to remove file \"" + mountPoint.root() + "Gone.m3u8\": Read-only file system\n");
  EXPECT_TRUE(tree.Exists("Gone.m3u8"));
}

}  // namespace
}  // namespace rivulist
