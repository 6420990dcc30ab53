#include "playlist/Prune.h"

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "playlist/PathRules.h"
#include "shell/Program.h"
#include "tests/ForwardingFileSystem.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::ForwardingFileSystem;
using testing::ForwardingPlaylistFolder;
using testing::TempFolder;

struct Pruned {
  std::vector<std::string> removed, failed, changed;
};

using Names = std::unordered_set<std::string>;

Pruned Prune(FileSystem& fileSystem, PlaylistFolder& folder, const std::string& root, const Names& written = {},
             const Names& visited = {}) {
  Pruned pruned;
  PruneStalePlaylists(fileSystem, folder, root, written, visited,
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
  std::unique_ptr<PlaylistFolder> MakeFolder(const std::string& name, CreateResult& result,
                                             std::string& reason) override {
    auto real = ForwardingPlaylistFolder::MakeFolder(name, result, reason);
    return real ? std::make_unique<Aside>(*this, std::move(real)) : nullptr;
  }

 private:
  class Aside final : public ForwardingPlaylistFolder {
   public:
    Aside(SwappingFolder& owner, std::unique_ptr<PlaylistFolder> real)
        : ForwardingPlaylistFolder(std::move(real)), owner_(owner) {}
    MoveResult MoveHere(const std::string& source, const std::string& name, std::string& reason) override {
      if (source == owner_.to_.filename().string()) fs::rename(owner_.from_, owner_.to_);
      return ForwardingPlaylistFolder::MoveHere(source, name, reason);
    }

   private:
    SwappingFolder& owner_;
  };

  const fs::path from_, to_;
};

TEST(Prune, AListRenamedOverAStalePlaylistBeforeItsRemovalIsKept) {
  TempFolder parent;
  const std::string handMade = "#EXTM3U\r\n#PLAYLIST:Mine\r\n#EXTINF:1,x\r\nGone/1.mp3\r\n";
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

// A playlist of ours is stale when every track it lists is gone, or when it
// has the run's own extension and is named after a folder the run visited
// but did not write: a gathering playlist once -s is dropped, a folder whose
// tracks all moved below it. The playlist of a folder the run did not visit,
// and a set of the other extension, are kept while their tracks are there.
TEST(Prune, StaleIsEveryTrackGoneOrAVisitedFolderThatWasNotWritten) {
  struct Case {
    const char* what;
    std::string name, bytes;
    Names written;
    bool m3uRun;
    bool removed;
  };
  const Names visited = {"Music", "Artist", "Artist_Album", "Moved", "\xE6\x97\xA5\xE6\x9C\xAC"};
  const Case cases[] = {
      {"written by the run", "Artist_Album.m3u8", "Artist/Album/1.mp3\r\n", {"Artist_Album.m3u8"}, false, false},
      {"a visited folder's, not written", "Artist.m3u8", "Artist/Album/1.mp3\r\n", {}, false, true},
      {"a visited folder's, in another form",
       "Artist.m3u8",
       "\xEF\xBB\xBF#EXTM3U\r\nArtist\\Album\\1.mp3\r\n",
       {},
       false,
       true},
      {"a visited folder's, with a non-ASCII name",
       "\xE6\x97\xA5\xE6\x9C\xAC.m3u8",
       "Artist/Album/1.mp3\r\n",
       {},
       false,
       true},
      {"the root's, not written", "Music.m3u8", "Artist/Album/1.mp3\r\n", {}, false, true},
      {"a visited folder whose tracks moved below it", "Moved.m3u8", "Moved/1.mp3\r\n", {}, false, true},
      {"a visited folder's, hand-made",
       "Artist.m3u8",
       "#EXTM3U\r\n#PLAYLIST:Mine\r\n#EXTINF:1,x\r\nArtist/Album/1.mp3\r\n",
       {},
       false,
       false},
      {"a visited folder's, a line out of the root",
       "Artist.m3u8",
       "Artist/Album/1.mp3\r\n../1.mp3\r\n",
       {},
       false,
       false},
      {"a visited folder's, of the other extension", "Artist.m3u", "Artist/Album/1.mp3\r\n", {}, false, false},
      {"a visited folder's, of the other extension, tracks gone", "Moved.m3u", "Moved/1.mp3\r\n", {}, false, true},
      {"a visited folder's, of the run's own .m3u", "Artist.m3u", "Artist/Album/1.mp3\r\n", {}, true, true},
      {"a visited folder's .m3u8 when the run writes .m3u", "Artist.m3u8", "Artist/Album/1.mp3\r\n", {}, true, false},
      {"a folder not visited", "Podcasts.m3u8", "Podcasts/p.mp3\r\n", {}, false, false},
      {"a folder not visited, a track left",
       "Podcasts.m3u8",
       "Podcasts/gone.mp3\r\nPodcasts/p.mp3\r\n",
       {},
       false,
       false},
      {"a folder not visited, every track gone", "Old.m3u8", "Old/1.mp3\r\nOld/2.mp3\r\n", {}, false, true},
  };
  for (const Case& c : cases) {
    TempFolder parent;
    parent.File("Music/Artist/Album/1.mp3");
    parent.File("Music/Moved/Below/1.mp3");
    parent.File("Music/Podcasts/p.mp3");
    parent.File("Music/" + c.name, c.bytes);
    const std::string root = parent.root() + "Music/";
    const auto fileSystem = MakeNativeFileSystem();
    const auto folder = OpenRoot(*fileSystem, root);
    PlaylistFormat format;
    if (c.m3uRun) format.extension = kM3uExtension;
    Pruned pruned;
    PruneStalePlaylists(*fileSystem, PrunePlace{folder.get(), root, folder.get(), format}, c.written, visited,
                        {[&](const std::string& name) { pruned.removed.push_back(name); },
                         [&](const std::string& message) { pruned.failed.push_back(message); },
                         [&](const std::string& message) { pruned.changed.push_back(message); }});
    EXPECT_EQ(pruned.removed, c.removed ? std::vector<std::string>{c.name} : std::vector<std::string>{}) << c.what;
    EXPECT_EQ(parent.Exists("Music/" + c.name), !c.removed) << c.what;
    EXPECT_EQ(pruned.failed, std::vector<std::string>{}) << c.what;
  }
}

// A link to a folder that is gone (a share offline, a disk not plugged in)
// says nothing of the tracks beyond it: they cannot be told gone, so their
// playlists stay. A link that leads to a folder is looked through.
TEST(Prune, ATrackBeyondALinkThatLeadsNowhereIsNotGone) {
  TempFolder parent;
  parent.File("Music/Album/1.mp3");
  parent.Folder("live");
  fs::create_directory_symlink(parent.path() / "offline/Music", parent.path() / "Music/NAS");
  fs::create_directory_symlink(parent.path() / "live", parent.path() / "Music/Live");
  parent.File("Music/NAS_Album.m3u8", "NAS/Album/1.mp3\r\nNAS/Album/2.mp3\r\n");
  parent.File("Music/NAS.m3u8", "NAS/1.mp3\r\n");
  parent.File("Music/Deep.m3u8", "Album/NAS/A/1.mp3\r\nNAS/A/B/C/1.mp3\r\n");
  parent.File("Music/Windows.m3u8", "NAS\\Album\\1.mp3\r\n");
  parent.File("Music/Live_Album.m3u8", "Live/Album/1.mp3\r\n");
  parent.File("Music/File.m3u8", "Album/1.mp3/2.mp3\r\n");
  fs::create_directory_symlink(parent.path() / "offline", parent.path() / "Music/Album/NAS");
  const std::string root = parent.root() + "Music/";
  const auto fileSystem = MakeNativeFileSystem();
  const auto folder = OpenRoot(*fileSystem, root);
  const Pruned pruned = Prune(*fileSystem, *folder, root);
  std::vector<std::string> removed = pruned.removed;
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"File.m3u8", "Live_Album.m3u8"}));
  for (const char* kept : {"NAS_Album.m3u8", "NAS.m3u8", "Deep.m3u8", "Windows.m3u8"}) {
    EXPECT_TRUE(parent.Exists(std::string("Music/") + kept)) << kept;
  }
}

// The real disk, its playlist folder taking names equal but for case as
// one name, as FAT, exFAT and Windows do.
class CaseIgnoringFolder final : public ForwardingPlaylistFolder {
 public:
  CaseIgnoringFolder(std::unique_ptr<PlaylistFolder> real, fs::path path)
      : ForwardingPlaylistFolder(std::move(real)), path_(std::move(path)) {}
  bool ListedNamesAreExact() const override { return false; }
  bool Look(const std::string& name, NameKind& kind, FileMarks& marks, std::string& reason) override {
    for (const auto& entry : fs::directory_iterator(path_)) {
      const std::string listed = entry.path().filename().string();
      if (AsciiLower(listed) == AsciiLower(name)) return ForwardingPlaylistFolder::Look(listed, kind, marks, reason);
    }
    kind = NameKind::Absent;
    return true;
  }

 private:
  const fs::path path_;
};

// Names and the extension are matched as the folder matches them: where it
// ignores case, `Gone.M3U8` is ours and `ALBUM.m3u8` is the `Album.m3u8`
// the run wrote; where it keeps case, neither is.
TEST(Prune, NamesMatchAsTheFolderMatchesThem) {
  struct Case {
    std::string name, bytes;
    bool removedIgnoringCase, removedKeepingCase;
  };
  const Case cases[] = {
      {"Gone.M3U8", "Gone/1.mp3\r\n", true, false},
      {"Gone.m3u8", "Gone/1.mp3\r\n", true, true},
      {"Gone.M3U", "Gone/1.mp3\r\n", true, false},
      {"ALBUM.m3u8", "Gone/1.mp3\r\n", false, true},     // the very file written, where case is ignored
      {"ARTIST.m3u8", "Artist/1.mp3\r\n", true, false},  // a visited folder's
      {"ARTIST.M3U8", "Artist/1.mp3\r\n", true, false},
      {"Podcasts.M3U8", "Artist/1.mp3\r\n", false, false},
  };
  for (const bool ignoringCase : {true, false}) {
    for (const Case& c : cases) {
      TempFolder parent;
      parent.File("Music/Artist/1.mp3");
      parent.File("Music/Album/1.mp3");
      parent.File("Music/" + c.name, c.bytes);
      const std::string root = parent.root() + "Music/";
      const auto fileSystem = MakeNativeFileSystem();
      std::unique_ptr<PlaylistFolder> folder = OpenRoot(*fileSystem, root);
      if (ignoringCase) folder = std::make_unique<CaseIgnoringFolder>(std::move(folder), parent.path() / "Music");
      const Pruned pruned = Prune(*fileSystem, *folder, root, {"Album.m3u8"}, {"Album", "Artist"});
      const bool removed = ignoringCase ? c.removedIgnoringCase : c.removedKeepingCase;
      EXPECT_EQ(pruned.removed, removed ? std::vector<std::string>{c.name} : std::vector<std::string>{})
          << c.name << (ignoringCase ? " ignoring case" : " keeping case");
    }
  }
}

// A Linux name may be any bytes but '/' and NUL; the playlist the run
// wrote for such a folder is one of ours, and goes once its tracks do.
TEST(Prune, APlaylistOfANameThatIsNoUtf8GoesWithItsTracks) {
  TempFolder parent;
  parent.File("Music/Caf\xE9/1.mp3");
  parent.File("Music/Live/\xFF.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  Captured first;
  ASSERT_EQ(RunCommandLine(*fileSystem, {parent.root() + "Music"}, first, {}).status, 0) << first.err;
  ASSERT_TRUE(parent.Exists("Music/Caf\xE9.m3u8"));
  fs::remove_all(parent.path() / "Music/Caf\xE9");
  Captured console;
  EXPECT_EQ(RunCommandLine(*fileSystem, {"-v", "--prune", parent.root() + "Music"}, console, {}).status, 0)
      << console.err;
  EXPECT_EQ(console.out, "Live\tunchanged\nCaf\xE9.m3u8\tremoved\n");
  EXPECT_FALSE(parent.Exists("Music/Caf\xE9.m3u8"));
  EXPECT_TRUE(parent.Exists("Music/Live.m3u8"));
}

// A run with other options than the last prunes what the last wrote and
// this one does not: the gathering playlists once -s is dropped, whatever
// the form they were written in. A folder left out keeps its playlist, and
// the set of the other extension stays beside this one.
TEST(Prune, AChangeOfOptionsLeavesNoOldSetBehind) {
  TempFolder parent;
  parent.File("Music/Artist/CD1/1.mp3");
  parent.File("Music/Artist/CD2/2.mp3");
  parent.File("Music/Podcasts/p.mp3");
  const std::string music = parent.root() + "Music";
  const auto fileSystem = MakeNativeFileSystem();
  Captured gathered, shortNames;
  ASSERT_EQ(RunCommandLine(*fileSystem, {"-s", "--header", "--bom", music}, gathered, {}).status, 0) << gathered.err;
  ASSERT_EQ(RunCommandLine(*fileSystem, {"--m3u", music}, shortNames, {}).status, 0) << shortNames.err;
  Captured console;
  EXPECT_EQ(RunCommandLine(*fileSystem, {"-v", "--prune", "--exclude", "Podcasts", music}, console, {}).status, 0)
      << console.err;
  std::vector<std::string> lines;
  for (std::size_t begin = 0, end; (end = console.out.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(console.out.substr(begin, end - begin));
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"Artist.m3u8\tremoved", "Artist/CD1\tchanged", "Artist/CD2\tchanged",
                                             "Music.m3u8\tremoved"}));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(parent.path() / "Music")) {
    if (!entry.is_directory()) left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Artist_CD1.m3u", "Artist_CD1.m3u8", "Artist_CD2.m3u", "Artist_CD2.m3u8",
                                            "Podcasts.m3u", "Podcasts.m3u8"}));
}

// A folder one root leaves out may be walked as a root of its own in the
// same run: that is no visit of the first root's, whose playlist of it is
// still judged by its tracks alone.
TEST(Prune, AFolderLeftOutOfOneRootButWalkedAsAnotherKeepsTheFirstRootsPlaylist) {
  TempFolder parent;
  parent.File("Music/Sub/A/1.mp3");
  parent.File("Music/Top/1.mp3");
  const std::string music = parent.root() + "Music";
  const auto fileSystem = MakeNativeFileSystem();
  Captured first;
  ASSERT_EQ(RunCommandLine(*fileSystem, {music}, first, {}).status, 0) << first.err;
  ASSERT_TRUE(parent.Exists("Music/Sub_A.m3u8"));
  Captured console;
  EXPECT_EQ(
      RunCommandLine(*fileSystem, {"-v", "--prune", "--exclude", "Sub", music, music + "/Sub"}, console, {}).status, 0)
      << console.err;
  EXPECT_EQ(console.out, "Top\tunchanged\nA\tnew\n");
  EXPECT_TRUE(parent.Exists("Music/Sub_A.m3u8"));
}

}  // namespace
}  // namespace rivulist
