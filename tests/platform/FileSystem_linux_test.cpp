#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "playlist/DryRunFolder.h"
#include "playlist/Prune.h"
#include "playlist/Replacement.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(LinuxFileSystem, ListsEntriesWithWhatTheListingKnows) {
  TempFolder tree;
  tree.File("song.mp3");
  tree.File(".hidden.mp3");
  tree.Folder("Album");
  tree.Folder(".cache");
  fs::create_directory_symlink(tree.path() / "Album", tree.path() / "link");
  const auto fileSystem = MakeNativeFileSystem();
  FolderListing listing;
  ASSERT_TRUE(fileSystem->ListFolder(tree.str(), listing));

  struct Seen {
    EntryType type;
    bool hidden;
  };
  std::map<std::string, Seen> seen;
  for (const FolderEntry& entry : listing.entries) seen[std::string(entry.name)] = {entry.type, entry.hidden};
  ASSERT_EQ(seen.size(), 5u) << "'.' and '..' are left out";
  EXPECT_EQ(seen["song.mp3"].type, EntryType::File);
  EXPECT_TRUE(seen[".hidden.mp3"].hidden);
  EXPECT_FALSE(seen["Album"].hidden);
  EXPECT_EQ(seen["Album"].type, EntryType::Directory);
  EXPECT_TRUE(seen[".cache"].hidden);
  EXPECT_EQ(seen["link"].type, EntryType::Unknown) << "a link needs the directory test";

  FolderListing again;
  ASSERT_TRUE(fileSystem->ListFolder(tree.root() + "link", again));
  FolderListing album;
  ASSERT_TRUE(fileSystem->ListFolder(tree.root() + "Album", album));
  EXPECT_TRUE(again.identity.known);
  EXPECT_EQ(again.identity, album.identity) << "a link and its folder are one folder";
  EXPECT_FALSE(again.identity == listing.identity);
}

// The walk reuses one listing object per depth; what an earlier, larger
// listing left in it must never show up in the next one.
TEST(LinuxFileSystem, AReusedListingHoldsOnlyTheNewFolder) {
  TempFolder tree;
  tree.File("Large/a long name that needs its own buffer.mp3");
  tree.File("Large/b.mp3");
  tree.Folder("Large/Sub");
  tree.File("Small/Ünïcode name longer than the small buffer.flac");
  tree.Folder("Empty");
  const auto fileSystem = MakeNativeFileSystem();
  const auto names = [](const FolderListing& listing) {
    std::vector<std::string> result;
    for (const FolderEntry& entry : listing.entries) result.emplace_back(entry.name);
    std::sort(result.begin(), result.end());
    return result;
  };
  FolderListing listing;
  ASSERT_TRUE(fileSystem->ListFolder(tree.root() + "Large", listing));
  EXPECT_EQ(names(listing), (std::vector<std::string>{"Sub", "a long name that needs its own buffer.mp3", "b.mp3"}));
  ASSERT_TRUE(fileSystem->ListFolder(tree.root() + "Small", listing));
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].name, "Ünïcode name longer than the small buffer.flac");
  EXPECT_EQ(listing.entries[0].type, EntryType::File);
  EXPECT_FALSE(listing.entries[0].hidden);
  ASSERT_TRUE(fileSystem->ListFolder(tree.root() + "Empty", listing));
  EXPECT_TRUE(listing.entries.empty());
}

// A large folder read ahead on a thread of its own gives what one read
// after another gives, in the same order, however many reads it takes.
TEST(LinuxFileSystem, AFolderReadAheadListsAsOneReadAfterAnother) {
  for (const int count : {40, 2000, 12000}) {
    TempFolder tree;
    std::map<std::string, EntryType> made;
    for (int i = 0; i < count; ++i) {
      // Names of many lengths, so reads end at many places.
      const std::string name = "Track " + std::to_string(i) + std::string(i % 37, 'x') + (i % 5 == 0 ? "" : ".mp3");
      if (i % 5 == 0) {
        tree.Folder(name);
        made[name] = EntryType::Directory;
      } else {
        tree.File(name);
        if (i % 3 != 0) made[name] = EntryType::File;
      }
    }
    const auto fileSystem = MakeNativeFileSystem();
    const auto list = [&](bool readAhead) {
      FolderListing listing;
      listing.readAhead = readAhead;
      // What is refused is not stored, as in a walk.
      listing.keep = [](std::string_view name, EntryType type) {
        return type != EntryType::File || std::stoi(std::string(name.substr(6))) % 3 != 0;
      };
      EXPECT_TRUE(fileSystem->ListFolder(tree.str(), listing)) << listing.failure;
      std::vector<std::pair<std::string, EntryType>> seen;
      for (const FolderEntry& entry : listing.entries) seen.emplace_back(entry.name, entry.type);
      return seen;
    };
    const auto ahead = list(true);
    EXPECT_EQ(ahead, list(false)) << count;
    const std::map<std::string, EntryType> listed(ahead.begin(), ahead.end());
    EXPECT_EQ(listed, made) << count;
  }
}

TEST(LinuxFileSystem, FailsToListWhatIsNoFolder) {
  TempFolder tree;
  tree.File("file.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  FolderListing listing;
  EXPECT_FALSE(fileSystem->ListFolder(tree.root() + "missing", listing));
  EXPECT_FALSE(fileSystem->ListFolder(tree.root() + "file.mp3", listing));
}

TEST(LinuxFileSystem, IsDirectoryFollowsLinks) {
  TempFolder tree;
  tree.File("file.mp3");
  tree.Folder("Album");
  fs::create_directory_symlink(tree.path() / "Album", tree.path() / "to-folder");
  fs::create_symlink(tree.path() / "file.mp3", tree.path() / "to-file");
  fs::create_symlink(tree.path() / "nowhere", tree.path() / "dangling");
  const auto fileSystem = MakeNativeFileSystem();
  const std::pair<const char*, bool> cases[] = {{"Album", true},     {"Album/", true},   {"to-folder", true},
                                                {"file.mp3", false}, {"to-file", false}, {"dangling", false},
                                                {"missing", false}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(fileSystem->IsDirectory(tree.root() + name), expected) << name;
}

// Writes one playlist the way the builder does: staged, then put in place.
WriteOutcome Write(PlaylistFolder& folder, const std::string& name, const std::string& bytes) {
  Replacement replacement(&folder, MakeNativeFileSystem()->ProcessNumber());
  StagedPlaylist staged = replacement.Stage(name, bytes, NameSeen::Unknown);
  staged.PutInPlace();
  return staged.outcome();
}

std::vector<std::string> Names(const TempFolder& tree) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tree.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LinuxFileSystem, WritesCreateReplaceAndSpareIdenticalFiles) {
  TempFolder tree;
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(tree.root(), reason);
  ASSERT_TRUE(folder) << reason;
  const std::string path = tree.root() + "list.m3u8";
  EXPECT_EQ(Write(*folder, "list.m3u8", "first version\r\n"), WriteOutcome::Created);
  EXPECT_EQ(tree.Read("list.m3u8"), "first version\r\n");

  // Back-date the file so a rewrite would show in its time stamp.
  const auto past = fs::last_write_time(path) - std::chrono::hours(1);
  fs::last_write_time(path, past);
  EXPECT_EQ(Write(*folder, "list.m3u8", "first version\r\n"), WriteOutcome::Unchanged);
  EXPECT_EQ(fs::last_write_time(path), past);

  // Same length, other bytes: a comparison of sizes alone would miss it.
  EXPECT_EQ(Write(*folder, "list.m3u8", "first VERSION\r\n"), WriteOutcome::Replaced);
  EXPECT_EQ(tree.Read("list.m3u8"), "first VERSION\r\n");
  EXPECT_EQ(Write(*folder, "list.m3u8", "v2\r\n"), WriteOutcome::Replaced);
  EXPECT_EQ(tree.Read("list.m3u8"), "v2\r\n") << "a shorter file leaves nothing of the old one";
  EXPECT_EQ(Write(*folder, "list.m3u8", "third, longer version\r\n"), WriteOutcome::Replaced);
  EXPECT_EQ(tree.Read("list.m3u8"), "third, longer version\r\n");
  EXPECT_EQ(Write(*folder, "list.m3u8", ""), WriteOutcome::Replaced);
  EXPECT_EQ(tree.Read("list.m3u8"), "");
  EXPECT_EQ(Names(tree), std::vector<std::string>{"list.m3u8"}) << "no temporary file stays";
}

// A folder of this disk keeps case, whatever it holds: both spellings of a
// name, no name with a letter (its own name in its parent then tells), or
// nothing. A dry run asks without a write, and the question the run asks
// by a write in its staging folder gets the same answer from the dry run's.
TEST(LinuxFileSystem, TellsAFolderThatKeepsCaseWithoutAWrite) {
  const std::vector<std::vector<std::string>> cases = {
      {"Album/1.mp3", "日本.m3u8"}, {"a.m3u8", "A.M3U8", "Album.m3u8"}, {"1/2", "3"}, {}};
  const auto fileSystem = MakeNativeFileSystem();
  for (const std::vector<std::string>& names : cases) {
    TempFolder tree;
    tree.Folder("Lists");
    for (const std::string& name : names) tree.File("Lists/" + name);
    const std::string context = names.empty() ? "empty" : names.front();
    std::string reason;
    auto folder = fileSystem->OpenPlaylistFolder(tree.root() + "Lists/", reason);
    ASSERT_TRUE(folder) << reason;
    const std::vector<std::string> before = Names(tree);
    EXPECT_FALSE(folder->NamesIgnoreCase()) << context;
    Replacement run(folder.get(), fileSystem->ProcessNumber());
    EXPECT_FALSE(run.IgnoresCase()) << context;
    DryRunFolder dryFolder(std::move(folder));
    EXPECT_FALSE(dryFolder.NamesIgnoreCase()) << context;
    Replacement dryRun(&dryFolder, fileSystem->ProcessNumber());
    EXPECT_FALSE(dryRun.IgnoresCase()) << context;
    EXPECT_EQ(Names(tree), before) << context;
  }
}

TEST(LinuxFileSystem, RefusesWhatIsNoPlainFileWithoutOpeningIt) {
  TempFolder tree, elsewhere;
  elsewhere.File("target", "keep");
  fs::create_symlink(elsewhere.path() / "target", tree.path() / "link.m3u8");
  fs::create_symlink(elsewhere.path() / "new", tree.path() / "dangling.m3u8");
  tree.Folder("folder.m3u8");
  ASSERT_EQ(::mkfifo((tree.root() + "fifo.m3u8").c_str(), 0600), 0);
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  for (const bool dryRun : {false, true}) {
    std::unique_ptr<PlaylistFolder> folder = fileSystem->OpenPlaylistFolder(tree.root(), reason);
    ASSERT_TRUE(folder);
    if (dryRun) folder = std::make_unique<DryRunFolder>(std::move(folder));
    Replacement replacement(folder.get(), fileSystem->ProcessNumber());
    for (const char* name : {"link.m3u8", "dangling.m3u8", "folder.m3u8", "fifo.m3u8"}) {
      const StagedPlaylist staged = replacement.Stage(name, "x\r\n", NameSeen::Unknown);
      EXPECT_EQ(staged.outcome(), WriteOutcome::CannotCreate) << name;
      EXPECT_FALSE(staged.pending()) << name;
    }
  }
  EXPECT_EQ(elsewhere.Read("target"), "keep");
  EXPECT_FALSE(elsewhere.Exists("new"));
  EXPECT_FALSE(fileSystem->OpenPlaylistFolder(tree.root() + "missing/", reason));
  EXPECT_EQ(reason, "No such file or directory");
}

// The root's listing is a moment old by the time a playlist is staged: what
// it showed spares a look, but never lets a link, a FIFO or an unchanged
// file be treated as something it is not.
TEST(LinuxFileSystem, WhatAListingShowedIsCheckedWhereItMatters) {
  TempFolder tree, elsewhere;
  elsewhere.File("target", "keep");
  tree.File("same.m3u8", "new\r\n");
  tree.File("since.m3u8", "made since the listing\r\n");
  fs::create_symlink(elsewhere.path() / "target", tree.path() / "link.m3u8");
  ASSERT_EQ(::mkfifo((tree.root() + "fifo.m3u8").c_str(), 0600), 0);
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(tree.root(), reason);
  ASSERT_TRUE(folder) << reason;
  const std::string tooLong = std::string(300, 'x') + ".m3u8";
  struct Case {
    std::string name;
    NameSeen seen;
    WriteOutcome outcome;
  };
  const Case cases[] = {
      {"same.m3u8", NameSeen::RegularFile, WriteOutcome::Unchanged},
      {"gone.m3u8", NameSeen::RegularFile, WriteOutcome::Created},
      {"link.m3u8", NameSeen::RegularFile, WriteOutcome::CannotCreate},
      {"fifo.m3u8", NameSeen::RegularFile, WriteOutcome::CannotCreate},
      {"new.m3u8", NameSeen::Absent, WriteOutcome::Created},
      // Replaced whole, as the same run a moment later would have.
      {"since.m3u8", NameSeen::Absent, WriteOutcome::Created},
      {tooLong, NameSeen::Absent, WriteOutcome::CannotCreate},
  };
  {
    Replacement replacement(folder.get(), fileSystem->ProcessNumber());
    for (const Case& c : cases) {
      StagedPlaylist staged = replacement.Stage(c.name, "new\r\n", c.seen);
      EXPECT_EQ(staged.outcome(), c.outcome) << c.name;
      staged.PutInPlace();
      if (c.outcome == WriteOutcome::Created) {
        EXPECT_EQ(tree.Read(c.name), "new\r\n") << c.name;
      }
    }
  }
  EXPECT_EQ(elsewhere.Read("target"), "keep");
  EXPECT_TRUE(fs::is_symlink(tree.path() / "link.m3u8"));
  EXPECT_TRUE(fs::is_fifo(tree.path() / "fifo.m3u8"));
  for (const std::string& name : Names(tree)) EXPECT_NE(name.front(), '.') << "temporary file left: " << name;
}

// A playlist the root's listing showed as a regular file is compared
// without its size first: a read asked for a byte more than the playlist
// holds must tell longer, shorter and equal apart, across the compare's
// reads too; and a FIFO put at the name loses none of its bytes to it.
TEST(LinuxFileSystem, AListedPlaylistIsComparedWholeWithoutItsSize) {
  TempFolder tree;
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(tree.root(), reason);
  ASSERT_TRUE(folder) << reason;
  tree.File("probe.m3u8", "x");
  NameKind kind = NameKind::File;
  const auto probe = folder->OpenListedFile("probe.m3u8", kind, reason);
  ASSERT_TRUE(probe) << reason;
  ASSERT_FALSE(probe->SizeKnown()) << "the temporary folder's file system is one whose reads stop only at the end";

  const auto lines = [](std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i) bytes += "Artist/Album/" + std::to_string(i) + ".mp3\r\n";
    bytes.resize(size);
    return bytes;
  };
  struct Case {
    std::string name, there, playlist;
    WriteOutcome outcome;
  };
  const std::string small = lines(700), large = lines(40000);
  const Case cases[] = {
      {"same.m3u8", small, small, WriteOutcome::Unchanged},
      {"longer.m3u8", small + "x", small, WriteOutcome::Replaced},
      {"shorter.m3u8", small.substr(0, small.size() - 1), small, WriteOutcome::Replaced},
      {"other.m3u8", small.substr(0, small.size() - 1) + "x", small, WriteOutcome::Replaced},
      {"empty.m3u8", "", small, WriteOutcome::Replaced},
      // Around and across the compare's 16 KiB reads.
      {"below.m3u8", lines(16383), lines(16383), WriteOutcome::Unchanged},
      {"at.m3u8", lines(16384), lines(16384), WriteOutcome::Unchanged},
      {"at-longer.m3u8", lines(16384) + "x", lines(16384), WriteOutcome::Replaced},
      {"large.m3u8", large, large, WriteOutcome::Unchanged},
      {"large-longer.m3u8", large + "x", large, WriteOutcome::Replaced},
      {"large-shorter.m3u8", large.substr(0, 32768), large, WriteOutcome::Replaced},
      {"large-other.m3u8", "X" + large.substr(1), large, WriteOutcome::Replaced},
  };
  for (const Case& c : cases) tree.File(c.name, c.there);
  ASSERT_EQ(::mkfifo((tree.root() + "fifo.m3u8").c_str(), 0600), 0);
  // Held open for writing, with the very bytes of the playlist in it.
  struct HeldOpen {
    int fd;
    ~HeldOpen() {
      if (fd >= 0) ::close(fd);
    }
  } const writer{::open((tree.root() + "fifo.m3u8").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)};
  ASSERT_GE(writer.fd, 0);
  ASSERT_EQ(::write(writer.fd, small.data(), small.size()), static_cast<ssize_t>(small.size()));
  {
    Replacement replacement(folder.get(), fileSystem->ProcessNumber());
    for (const Case& c : cases) {
      StagedPlaylist staged = replacement.Stage(c.name, c.playlist, NameSeen::RegularFile);
      EXPECT_EQ(staged.outcome(), c.outcome) << c.name;
      staged.PutInPlace();
      EXPECT_EQ(tree.Read(c.name), c.playlist) << c.name;
    }
    const StagedPlaylist fifo = replacement.Stage("fifo.m3u8", small, NameSeen::RegularFile);
    EXPECT_EQ(fifo.outcome(), WriteOutcome::CannotCreate);
    EXPECT_EQ(fifo.reason(), "Not a regular file");
  }
  EXPECT_TRUE(fs::is_fifo(tree.path() / "fifo.m3u8"));
  std::string left(small.size() + 1, '\0');
  EXPECT_EQ(::read(writer.fd, left.data(), left.size()), static_cast<ssize_t>(small.size()));
}

TEST(LinuxFileSystem, ResolvedPathRemovesDotsAndLinks) {
  TempFolder tree;
  tree.Folder("Music/Album");
  fs::create_directory_symlink(tree.path() / "Music", tree.path() / "link");
  const auto fileSystem = MakeNativeFileSystem();
  const std::string real = fileSystem->ResolvedPath(tree.str());
  EXPECT_EQ(fileSystem->ResolvedPath(tree.root() + "link/Album/.."), real + "/Music");
  EXPECT_EQ(fileSystem->ResolvedPath(tree.root() + "Music/./"), real + "/Music");
  EXPECT_EQ(fileSystem->ResolvedPath(tree.root() + "missing"), "");
}

// Watches paths for being opened, so a test can tell that a FIFO or a
// device was never opened at all.
class OpenWatch {
 public:
  OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() { ::close(fd_); }
  bool Watch(const fs::path& path) { return ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0; }
  int Opens() {
    alignas(inotify_event) char buffer[4096];
    int opens = 0;
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_OPEN) != 0) ++opens;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens;
  }

 private:
  int fd_;
};

// A FIFO or a device with a playlist's name is looked at, never opened: an
// open may already act on a device, and a FIFO would hold the run.
TEST(LinuxFileSystem, APruneLooksAtAFifoOrADeviceButNeverOpensIt) {
  TempFolder tree;
  tree.File("plain.m3u8", "Gone/1.mp3\r\n");
  ASSERT_EQ(::mkfifo((tree.path() / "fifo.m3u8").c_str(), 0600), 0);
  std::vector<std::string> names = {"fifo.m3u8"};
  // Only root may make a device node; it is the null device's.
  if (::mknod((tree.path() / "device.m3u8").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) {
    names.push_back("device.m3u8");
  }
  OpenWatch watch;
  for (const std::string& name : names) ASSERT_TRUE(watch.Watch(tree.path() / name)) << name;

  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(tree.root(), reason);
  ASSERT_TRUE(folder) << reason;
  std::vector<std::string> removed, other;
  PruneStalePlaylists(*fileSystem, *folder, tree.root(), {}, {},
                      {[&](const std::string& name) { removed.push_back(name); },
                       [&](const std::string& message) { other.push_back(message); },
                       [&](const std::string& message) { other.push_back(message); }});
  EXPECT_EQ(watch.Opens(), 0) << "a FIFO or device was opened";
  EXPECT_EQ(removed, std::vector<std::string>{"plain.m3u8"}) << "the plain file next to them is read";
  EXPECT_EQ(other, std::vector<std::string>{});
  for (const std::string& name : names) EXPECT_TRUE(tree.Exists(name)) << name;
  EXPECT_TRUE(fs::is_fifo(tree.path() / "fifo.m3u8"));
}

// What a playlist's lines name is looked up in the folder the run opened,
// whatever its path names since.
TEST(LinuxFileSystem, ExistsLooksInTheOpenFolderNotAtItsPath) {
  TempFolder parent;
  parent.File("Music/Album/1.mp3");
  fs::create_symlink("nowhere", parent.path() / "Music/Album/dangling.mp3");
  fs::create_directory_symlink(parent.path() / "offline", parent.path() / "Music/Offline");
  parent.File("Other/Album/2.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(parent.root() + "Music/", reason);
  ASSERT_TRUE(folder) << reason;
  // The root is moved away and another folder takes its path.
  fs::rename(parent.path() / "Music", parent.path() / "Moved");
  fs::create_directory_symlink(parent.path() / "Other", parent.path() / "Music");
  EXPECT_TRUE(folder->Exists("Album/1.mp3"));
  EXPECT_TRUE(folder->Exists("Album/dangling.mp3")) << "a link that leads nowhere is something";
  EXPECT_FALSE(folder->Exists("Album/2.mp3")) << "what the path names now is not the root";
  EXPECT_FALSE(folder->Exists("Album/1.mp3/x.mp3"));
  EXPECT_FALSE(folder->Exists("Gone/1.mp3"));
  EXPECT_TRUE(folder->Exists("Offline/Album/1.mp3")) << "beyond a link that leads nowhere nothing can be told gone";
  EXPECT_FALSE(folder->Exists("Album/Gone/1.mp3"));
  EXPECT_TRUE(fileSystem->Exists(parent.root() + "Moved/Album/1.mp3")) << "a whole path, without a folder";
  EXPECT_FALSE(fileSystem->Exists(parent.root() + "Moved/Gone"));
  EXPECT_FALSE(fileSystem->Exists(parent.root() + "Moved/Offline/x")) << "a whole path names nothing there";
}

// A folder a listing kept is the folder the walk listed: its subfolders are
// listed and its files looked at and opened through it, whatever its path
// names since, so a tag reader never joins a path again from the root.
TEST(LinuxFileSystem, AFolderAListingKeptWorksRelativeToItself) {
  TempFolder parent;
  parent.File("Music/日本/1.mp3", "one");
  parent.File("Music/Ça.mp3", "first");
  parent.File("Other/日本/2.mp3");
  parent.File("Other/Ça.mp3", "other bytes");
  parent.File("Other/only.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  FolderListing listing;
  listing.keepOpen = true;
  ASSERT_TRUE(fileSystem->ListFolder(parent.root() + "Music/", listing)) << listing.failure;
  ASSERT_TRUE(listing.open);
  const std::shared_ptr<PlaylistFolder> kept = std::move(listing.open);
  // The folder is moved away and another takes its path.
  fs::rename(parent.path() / "Music", parent.path() / "Moved");
  fs::create_directory_symlink(parent.path() / "Other", parent.path() / "Music");

  FolderListing below;
  ASSERT_TRUE(kept->List("日本", below)) << below.failure;
  ASSERT_EQ(below.entries.size(), 1u);
  EXPECT_EQ(below.entries[0].name, "1.mp3");
  NameKind kind = NameKind::Absent;
  FileMarks marks;
  std::string reason;
  ASSERT_TRUE(kept->Look("日本", kind, marks, reason)) << reason;
  EXPECT_EQ(kind, NameKind::NotAFile);
  const auto file = kept->OpenToRead("Ça.mp3", kind, reason);
  ASSERT_TRUE(file) << reason;
  std::string bytes(8, '\0');
  const std::int64_t read = file->ReadAt(0, bytes.data(), bytes.size());
  ASSERT_GE(read, 0);
  EXPECT_EQ(bytes.substr(0, static_cast<std::size_t>(read)), "first") << "the file of the folder listed";
  EXPECT_FALSE(kept->OpenToRead("only.mp3", kind, reason)) << "what the path names now is not the folder";
  EXPECT_EQ(kind, NameKind::Absent);

  FolderListing unkept;
  ASSERT_TRUE(fileSystem->ListFolder(parent.root() + "Moved/", unkept));
  EXPECT_FALSE(unkept.open) << "kept only when asked";
}

}  // namespace
}  // namespace rivulist
