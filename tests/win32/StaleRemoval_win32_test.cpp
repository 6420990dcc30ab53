// Pruning on Windows: which lines count, and what the removal leaves when
// the disk changes under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "shell/Prune.h"
#include "tests/win32/ScratchFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a value.
std::unique_ptr<PlaylistFolder> Open(FileSystem& fileSystem, const std::string& root) {
  std::string reason;
  auto folder = fileSystem.OpenPlaylistFolder(root, reason);
  EXPECT_TRUE(folder) << reason;
  return folder;
}

// Each case reads the playlist to get its stamp, lets `meanwhile` alter the disk, then asks for
// removal with the old stamp. A file already gone counts as Removed; one with other content must
// stay, byte for byte.
TEST(Win32StaleRemoval, RemovesOnlyTheFileThatWasRead) {
  struct Case {
    const char* what;
    std::function<void(const ScratchFolder&)> meanwhile;
    RemoveOutcome outcome;
    std::string left;  // the bytes at the name afterwards, or empty when it is gone
  };
  // At 21 bytes against the 12 of the playlist first read, it differs in length as well as
  // content.
  const std::string handMade = "#EXTM3U\r\nGone\\1.mp3\r\n";
  const Case cases[] = {
      {"unchanged", [](const ScratchFolder&) {}, RemoveOutcome::Removed, ""},
      {"already gone", [](const ScratchFolder& tree) { fs::remove(tree.Native("x.m3u8")); }, RemoveOutcome::Removed,
       ""},
      {"another file renamed over it",
       [&](const ScratchFolder& tree) {
         tree.File("mine.m3u8", handMade);
         fs::rename(tree.Native("mine.m3u8"), tree.Native("x.m3u8"));
       },
       RemoveOutcome::Changed, handMade},
      {"rewritten in place", [&](const ScratchFolder& tree) { tree.File("x.m3u8", handMade); }, RemoveOutcome::Changed,
       handMade},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) {
    // Declared before `folder`, so it is destroyed after it, and whatever `folder` holds open is
    // released before the tree is removed.
    ScratchFolder tree;
    tree.File("x.m3u8", "Gone\\1.mp3\r\n");
    const auto folder = Open(*fileSystem, tree.root());
    std::string bytes;
    FileStamp stamp;
    ASSERT_TRUE(folder->ReadSmallFile("x.m3u8", 1024, bytes, stamp)) << c.what;
    EXPECT_EQ(bytes, "Gone\\1.mp3\r\n") << c.what;
    c.meanwhile(tree);
    std::string reason;
    EXPECT_EQ(folder->RemoveFile("x.m3u8", stamp, reason), c.outcome) << c.what << ": " << reason;
    if (c.left.empty()) {
      EXPECT_FALSE(tree.Exists("x.m3u8")) << c.what;
    } else {
      EXPECT_EQ(tree.Read("x.m3u8"), c.left) << c.what;
    }
    EXPECT_TRUE(tree.Leftovers().empty()) << c.what;
  }
}

// A line that could lead out of the root, in either layout, keeps its
// playlist, though what it names is missing.
TEST(Win32StaleRemoval, ALineThatCouldLeadOutOfTheRootKeepsItsPlaylist) {
  // Drive, UNC, rooted and parent paths, some with forward slashes too. The last stays inside the
  // root, yet its "." in the middle must keep the playlist as well.
  const char* const lines[] = {"C:\\Music\\x.mp3", "\\\\server\\share\\x.mp3", "\\Music\\x.mp3", "..\\Other\\x.mp3",
                               "/Music/x.mp3",     "../Other/x.mp3",           "Gone\\.\\x.mp3"};
  const auto fileSystem = MakeNativeFileSystem();
  for (const char* line : lines) {
    ScratchFolder tree;
    tree.Folder("Other");
    tree.File("Music\\Live\\1.mp3");
    // The first entry is missing and harmless, so only the second can save this playlist.
    const std::string theirs = "Gone\\1.mp3\r\n" + std::string(line) + "\r\n";
    tree.File("Music\\Theirs.m3u8", theirs);
    // The counterpart that must go: three missing entries inside the root, with either slash. A
    // leading ".\" does not protect it, and the "#" after it does not start the line, so that line
    // is no comment.
    tree.File("Music\\Stale.m3u8", "Gone\\1.mp3\r\nGone/2.mp3\r\n.\\#3.mp3\r\n");
    const std::string root = tree.root() + "Music\\";
    const auto folder = Open(*fileSystem, root);
    // The first callback fills `removed`; the other two share `other`, which has to stay empty.
    std::vector<std::string> removed, other;
    PruneStalePlaylists(*fileSystem, *folder, root, {}, false,
                        {[&](const std::string& name) { removed.push_back(name); },
                         [&](const std::string& message) { other.push_back(message); },
                         [&](const std::string& message) { other.push_back(message); }});
    EXPECT_EQ(removed, std::vector<std::string>{"Stale.m3u8"}) << line;
    EXPECT_TRUE(other.empty()) << line;
    // Read throws on a missing file, so "(removed)" stands in and a wrong removal shows up as a
    // plain mismatch.
    EXPECT_EQ(tree.Exists("Music\\Theirs.m3u8") ? tree.Read("Music\\Theirs.m3u8") : "(removed)", theirs) << line;
    EXPECT_TRUE(tree.Leftovers("Music").empty()) << line;
  }
}

}  // namespace
}  // namespace rivulist
