// The playlist folder's operations for pruning: what they open, what they
// remove, and what they leave when the disk changes under them.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Watches paths for being opened, so a test can tell that a FIFO or a
// device was never opened at all.
class OpenWatch {
 public:
  // Non-blocking, since Opens() reads until the queue is empty: a blocking read would then wait
  // for an event that may never come.
  OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() { ::close(fd_); }
  // Only opens after this call are seen, so the watch has to be set before the code under test
  // runs.
  bool Watch(const fs::path& path) { return ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0; }
  // Empties the queue, so it counts the opens since the last call. The kernel merges identical
  // events that follow one another unread, so 0 is exact but a higher count is a lower bound.
  int Opens() {
    alignas(inotify_event) char buffer[4096];
    int opens = 0;
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_OPEN) != 0) ++opens;
        // Events vary in size: a name of len bytes, padding included, may follow the fixed part. A
        // read returns whole events, so the last step lands exactly on n.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens;
  }

 private:
  int fd_;
};

std::unique_ptr<PlaylistFolder> Open(FileSystem& fileSystem, const TempFolder& tree) {
  std::string reason;
  auto folder = fileSystem.OpenPlaylistFolder(tree.root(), reason);
  EXPECT_TRUE(folder) << reason;
  return folder;
}

// Looks at the top of the tree only; directory_iterator does not go down into folders.
std::vector<std::string> Leftovers(const TempFolder& tree) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tree.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".rivulist-")) names.push_back(name);
  }
  return names;
}

TEST(LinuxStaleRemoval, AFifoOrADeviceIsLookedAtButNeverOpened) {
  TempFolder tree;
  tree.File("plain.m3u8", "Gone/1.mp3\r\n");
  ASSERT_EQ(::mkfifo((tree.path() / "fifo.m3u8").c_str(), 0600), 0);
  std::vector<std::string> names = {"fifo.m3u8"};
  // Only root may make a device node; it is the null device's.
  if (::mknod((tree.path() / "device.m3u8").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) {
    names.push_back("device.m3u8");
  }
  // Set after the files are made, as writing plain.m3u8 opens it, and before the folder is used.
  OpenWatch watch;
  for (const std::string& name : names) ASSERT_TRUE(watch.Watch(tree.path() / name)) << name;
  ASSERT_TRUE(watch.Watch(tree.path() / "plain.m3u8"));

  const auto fileSystem = MakeNativeFileSystem();
  const auto folder = Open(*fileSystem, tree);
  std::string bytes;
  FileStamp stamp;
  for (const std::string& name : names) {
    EXPECT_FALSE(folder->ReadSmallFile(name, 1024, bytes, stamp)) << name;
    // Asked after each name, so an open is blamed on the name that caused it.
    EXPECT_EQ(watch.Opens(), 0) << name << " was opened";
  }
  ASSERT_TRUE(folder->ReadSmallFile("plain.m3u8", 1024, bytes, stamp));
  EXPECT_EQ(bytes, "Gone/1.mp3\r\n");
  // Gives the zeros above their meaning: the same watch does report an open when there is one.
  EXPECT_EQ(watch.Opens(), 1) << "the watch sees an open of a plain file";
  EXPECT_TRUE(fs::is_fifo(tree.path() / "fifo.m3u8"));
}

// What may stand at a stale playlist's name between the read that found it
// stale and its removal, and what the removal must then leave.
TEST(LinuxStaleRemoval, RemovesOnlyTheFileThatWasRead) {
  struct Case {
    const char* what;
    // Runs after the read has filled the stamp and before RemoveFile is given it.
    std::function<void(const TempFolder&)> meanwhile;
    RemoveOutcome outcome;
    // What the name holds afterwards: nothing, the bytes of a file, or
    // another kind of thing.
    enum { Nothing, File, Folder, Link } left;
    std::string bytes;
  };
  // Longer than the playlist it replaces, 21 bytes against 12, so these cases change the size as
  // well as the text.
  const std::string handMade = "#EXTM3U\r\nGone/1.mp3\r\n";
  // A name already gone counts as Removed; whatever else has taken the name gives Changed and must
  // stay.
  const Case cases[] = {
      {"unchanged", [](const TempFolder&) {}, RemoveOutcome::Removed, Case::Nothing, ""},
      {"already gone", [](const TempFolder& tree) { fs::remove(tree.path() / "x.m3u8"); }, RemoveOutcome::Removed,
       Case::Nothing, ""},
      {"another file renamed over it",
       [&](const TempFolder& tree) {
         // Written under another name and renamed, so x.m3u8 becomes a different file; the next
         // case keeps the file and changes its bytes.
         tree.File("mine.m3u8", handMade);
         fs::rename(tree.path() / "mine.m3u8", tree.path() / "x.m3u8");
       },
       RemoveOutcome::Changed, Case::File, handMade},
      {"rewritten in place", [&](const TempFolder& tree) { tree.File("x.m3u8", handMade); },  // same file, new bytes
       RemoveOutcome::Changed, Case::File, handMade},
      {"a folder put there",
       [](const TempFolder& tree) {
         // The name must be free before a folder can take it. The track inside shows that the
         // folder kept its contents.
         fs::remove(tree.path() / "x.m3u8");
         tree.File("x.m3u8/keep.mp3");
       },
       RemoveOutcome::Changed, Case::Folder, ""},
      {"a link put there",
       [](const TempFolder& tree) {
         tree.File("target", "keep");
         fs::remove(tree.path() / "x.m3u8");
         fs::create_symlink("target", tree.path() / "x.m3u8");
       },
       RemoveOutcome::Changed, Case::Link, ""},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) {
    TempFolder tree;
    tree.File("x.m3u8", "Gone/1.mp3\r\n");
    const auto folder = Open(*fileSystem, tree);
    std::string bytes;
    FileStamp stamp;
    ASSERT_TRUE(folder->ReadSmallFile("x.m3u8", 1024, bytes, stamp)) << c.what;
    c.meanwhile(tree);
    std::string reason;
    EXPECT_EQ(folder->RemoveFile("x.m3u8", stamp, reason), c.outcome) << c.what << ": " << reason;
    const fs::path at = tree.path() / "x.m3u8";
    switch (c.left) {
      // symlink_status does not follow links, so even a dangling link left here would count as
      // something.
      case Case::Nothing: EXPECT_FALSE(fs::exists(fs::symlink_status(at))) << c.what; break;
      case Case::File: EXPECT_EQ(tree.Read("x.m3u8"), c.bytes) << c.what; break;
      case Case::Folder: EXPECT_TRUE(tree.Exists("x.m3u8/keep.mp3")) << c.what; break;
      case Case::Link: EXPECT_TRUE(fs::is_symlink(at)) << c.what; break;
    }
    EXPECT_EQ(Leftovers(tree), std::vector<std::string>{}) << c.what;
  }
}

// The folder is opened first and its path given to another one afterwards, so looking in the open
// folder and looking by path give opposite answers for 1.mp3 and 2.mp3.
TEST(LinuxStaleRemoval, LooksForTracksInTheOpenFolderNotAtItsPath) {
  TempFolder parent;
  parent.File("Music/Album/1.mp3");
  fs::create_symlink("nowhere", parent.path() / "Music/Album/dangling.mp3");
  parent.File("Other/Album/2.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(parent.root() + "Music/", reason);
  ASSERT_TRUE(folder) << reason;
  // The root is moved away and another folder takes its path.
  fs::rename(parent.path() / "Music", parent.path() / "Moved");
  // From here the path Music/Album/2.mp3 leads to a real file, so a lookup by path would find it.
  fs::create_directory_symlink(parent.path() / "Other", parent.path() / "Music");
  EXPECT_TRUE(folder->Holds("Album/1.mp3"));
  EXPECT_TRUE(folder->Holds("Album/dangling.mp3")) << "a link that leads nowhere is something";
  EXPECT_FALSE(folder->Holds("Album/2.mp3")) << "what the path names now is not the root";
  // A file in the middle of the path, like the missing folder below, simply means that the track
  // is not held.
  EXPECT_FALSE(folder->Holds("Album/1.mp3/x.mp3"));
  EXPECT_FALSE(folder->Holds("Gone/1.mp3"));
}

}  // namespace
}  // namespace rivulist
