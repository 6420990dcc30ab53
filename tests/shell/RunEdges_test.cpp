// The edges of a run, with the built program as a process: a stop request
// in the middle, folders that cannot be listed, links into the kernel's own
// file systems, folders that take no new file.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/ReadOnlyView.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::ReadOnlyView;
using testing::TempFolder;

struct Ended {
  int signal = 0;  // the signal that ended it, or 0
  int status = -1;
  std::string err;
};

// Runs `argv` in `folder` and keeps what it says on the standard error.
Ended RunIn(const std::vector<std::string>& argv, const std::string& folder) {
  TempFolder capture;
  const testing::ChildEnd end = testing::RunChild(argv, folder, capture.root() + "err");
  return {end.signal, end.status, capture.Read("err")};
}

bool Have(const std::string& tool) { return RunIn({tool, "--version"}, "/").status == 0; }

// Every name directly in the folder, with the bytes of the regular files.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string& bytes = contents[entry.path().filename().string()];
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  return contents;
}

TEST(StopRequest, EndsTheRunByItsSignalWithEveryPlaylistWholeAndNothingLeft) {
  if (!Have("strace")) GTEST_SKIP() << "strace is not installed";
  struct Case {
    int signal;
    const char* call;  // the system call at whose Nth use the signal comes
    int when;
  };
  // Only the run itself makes these calls: listing folders, writing
  // temporary files and putting them in place.
  const Case cases[] = {
      {SIGINT, "renameat", 1},
      {SIGTERM, "renameat", 12},
      {SIGHUP, "getdents64", 4},
      {SIGINT, "write", 6},
  };
  constexpr int kAlbums = 60;
  TempFolder tree;
  std::map<std::string, std::string> old, fresh;
  for (int i = 0; i < kAlbums; ++i) {
    const std::string album = "Album " + std::to_string(i);
    tree.File(album + "/1.mp3");
    fresh[album + ".m3u8"] = album + "/1.mp3\r\n";
    if (i % 3 == 0) old[album + ".m3u8"] = "old\r\n";
  }
  for (const std::string jobs : {"1", "4"}) {
    for (const Case& c : cases) {
      for (const auto& [name, bytes] : Contents(tree.path())) {
        if (name.ends_with(".m3u8")) fs::remove(tree.path() / name);
      }
      for (const auto& [name, bytes] : old) tree.File(name, bytes);
      const std::string context = std::string(::strsignal(c.signal)) + " at " + c.call + " #" + std::to_string(c.when) +
                                  " with " + jobs + " jobs";
      const Ended ended = RunIn(
          {"strace", "-f", "-o", "/dev/null", "-e",
           "inject=" + std::string(c.call) + ":signal=" + std::to_string(c.signal) + ":when=" + std::to_string(c.when),
           RIVULIST_PROGRAM, "--no-bom", "-j", jobs, tree.str()},
          tree.str());
      EXPECT_EQ(ended.signal, c.signal) << context << "; status " << ended.status << ": " << ended.err;
      EXPECT_NE(ended.err.find("rivulist: interrupted\n"), std::string::npos) << context << ": " << ended.err;
      std::size_t written = 0;
      for (const auto& [name, bytes] : Contents(tree.path())) {
        if (name.starts_with("Album ") && !name.ends_with(".m3u8")) continue;
        const auto now = fresh.find(name);
        ASSERT_TRUE(now != fresh.end()) << context << ": " << name << " left behind";
        const auto before = old.find(name);
        EXPECT_TRUE(bytes == now->second || (before != old.end() && bytes == before->second))
            << context << ": " << name << " is torn: " << bytes;
        written += bytes == now->second;
      }
      EXPECT_LT(written, fresh.size()) << context << ": the run did not stop";
    }
  }
}

// The lines of `text`, each with its line end; a last line without one is
// kept as it is.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

TEST(StopRequest, VerboseSaysEveryPlaylistPutInPlaceInAWholeLineAndNoOther) {
  const bool haveStrace = Have("strace");
  struct Case {
    int signal;
    const char* call;  // the system call at whose Nth use the signal comes; null: a moment after the start
    int when;          // N, or the microseconds after the start
  };
  // The buffer of the standard output fills and is written out many times
  // in a run of this size, so a stop mostly finds part of a line in it. The
  // moments after the start fall anywhere: before the handlers are there,
  // inside the run, or after it.
  const Case cases[] = {
      {SIGINT, "renameat", 1},    {SIGTERM, "renameat", 1400}, {SIGHUP, "renameat", 2900}, {SIGTERM, "write", 700},
      {SIGINT, nullptr, 100'000}, {SIGTERM, nullptr, 200'000}, {SIGHUP, nullptr, 300'000}, {SIGHUP, nullptr, 30'000},
  };
  constexpr int kAlbums = 3000;
  TempFolder tree, capture;
  // Lines of many lengths, so the buffer's edge falls inside one.
  for (int i = 0; i < kAlbums; ++i) tree.File((i % 7 == 0 ? "Álbum " : "Album ") + std::to_string(i) + "/1.mp3");
  for (const Case& c : cases) {
    if (c.call != nullptr && !haveStrace) continue;
    for (const std::string& name : tree.Playlists()) fs::remove(tree.path() / name);
    const std::string context = std::string(::strsignal(c.signal)) + " at " +
                                (c.call != nullptr ? std::string(c.call) + " #" : std::string("microsecond ")) +
                                std::to_string(c.when);
    const std::vector<std::string> run = {RIVULIST_PROGRAM, "-v", "-j", "4", tree.str()};
    std::vector<std::string> argv = run;
    if (c.call != nullptr) {
      const std::string inject =
          "inject=" + std::string(c.call) + ":signal=" + std::to_string(c.signal) + ":when=" + std::to_string(c.when);
      argv = {"strace", "-f", "-o", "/dev/null", "-e", inject};
      argv.insert(argv.end(), run.begin(), run.end());
    }
    const testing::ChildOutput output{capture.root() + "out", capture.root() + "err"};
    const testing::ChildEnd end = c.call != nullptr ? testing::RunChild(argv, tree.str(), output)
                                                    : testing::RunChildSignalled(argv, tree.str(), output, c.signal,
                                                                                 std::chrono::microseconds(c.when));
    const std::string err = capture.Read("err");
    // A signal before the handlers are there, or after the run, ends it as
    // well; what it said must still match what it did.
    if (c.call != nullptr) {
      EXPECT_EQ(end.signal, c.signal) << context << "; status " << end.status << ": " << err;
      EXPECT_NE(err.find("rivulist: interrupted\n"), std::string::npos) << context << ": " << err;
    }

    std::vector<std::string> said;
    for (const std::string& line : LinesOf(capture.Read("out"))) {
      const std::size_t tab = line.find('\t');
      ASSERT_TRUE(tab != std::string::npos && line.substr(tab) == "\tnew\n")
          << context << ": a line cut or not for a new playlist: \"" << line << "\"";
      said.push_back(line.substr(0, tab) + ".m3u8");
    }
    std::sort(said.begin(), said.end());
    const std::vector<std::string> inPlace = tree.Playlists();
    EXPECT_EQ(said.size(), inPlace.size()) << context << "; " << err;
    EXPECT_EQ(said, inPlace) << context;
    if (c.call != nullptr) {
      EXPECT_LT(inPlace.size(), static_cast<std::size_t>(kAlbums)) << context << ": not stopped";
    }
  }
}

// Runs the program as an ordinary user, as the folder's permissions then
// bind; root would read anything.
Ended RunAsUser(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv;
  if (::geteuid() == 0) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.push_back(RIVULIST_PROGRAM);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunIn(argv, "/");
}

TEST(UnreadableFolder, IsReportedAndTheRunEndsWithStatusOne) {
  if (::geteuid() == 0 && !Have("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  struct Case {
    std::string locked;  // below the tree; empty for the tree itself
    std::vector<std::string> playlists;
  };
  const Case cases[] = {
      {"A/Locked", {"A_Open.m3u8"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    TempFolder tree;
    tree.File("A/Locked/a.mp3");
    tree.File("A/Open/b.mp3");
    // The user needs to write the root for the playlists it may write.
    if (::geteuid() == 0) {
      for (const auto& entry : fs::recursive_directory_iterator(tree.path())) {
        ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
      }
      ASSERT_EQ(::chown(tree.path().c_str(), 65534, 65534), 0);
    }
    const fs::path locked = tree.path() / c.locked;
    fs::permissions(locked, fs::perms::none);
    const Ended ended = RunAsUser({tree.str()});
    fs::permissions(locked, fs::perms::owner_all);
    const std::string shown = c.locked.empty() ? tree.str() : tree.root() + c.locked;
    EXPECT_EQ(ended.status, 1) << c.locked << ": " << ended.err;
    EXPECT_EQ(ended.err, "rivulist: cannot list '" + shown + "': Permission denied\n");
    EXPECT_EQ(tree.Playlists(), c.playlists) << c.locked;
  }
}

TEST(UnreadableFolder, AnArgumentBehindAFolderThisUserMayNotEnterSaysSo) {
  if (::geteuid() == 0 && !Have("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  TempFolder tree;
  tree.File("Locked/Music/a.mp3");
  fs::permissions(tree.path(), fs::perms::all);
  fs::permissions(tree.path() / "Locked", fs::perms::none);
  const std::string music = tree.root() + "Locked/Music";
  const Ended ended = RunAsUser({music});
  fs::permissions(tree.path() / "Locked", fs::perms::owner_all);
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err, "rivulist: '" + music + "': Permission denied\n");
  EXPECT_FALSE(tree.Exists("Locked/Music/Music.m3u8"));
}

struct Said {
  int status = -1;
  std::string out, err;
};

// Runs the program with `arguments`, as an ordinary user when `asUser`.
Said RunSaying(const std::vector<std::string>& arguments, bool asUser) {
  std::vector<std::string> argv;
  if (asUser && ::geteuid() == 0) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.push_back(RIVULIST_PROGRAM);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  TempFolder capture;
  const testing::ChildEnd end = testing::RunChild(argv, "/", {capture.root() + "out", capture.root() + "err"});
  return {end.status, capture.Read("out"), capture.Read("err")};
}

// Where the playlists' folder takes no new file (a read-only mount, a
// folder this user may not write), the run fails at the first playlist it
// must write, or at the first stale one it must move aside, and the dry
// run, which writes nothing, fails there too with the same line and status.
// A tree that needs no change succeeds in both.
TEST(DryRun, FailsWhereTheRunFailsInAFolderThatTakesNoNewFile) {
  if (::geteuid() == 0 && !Have("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  // A stale playlist is pruned (--prune).
  enum class Before : std::uint8_t { Nothing, UpToDate, AnAlbumMore, AChangedAlbum, AStalePlaylist };
  struct Case {
    const char* what;
    bool readOnly;  // the playlists' folder is seen through a read-only mount
    bool asUser;    // run as an ordinary user, the playlists' folder without write bits
    bool into;      // the playlists go into a folder of their own
    Before before;
    const char* reason;  // why the run fails, or null
  };
  const Case cases[] = {
      {"a read-only mount, every playlist new", true, false, false, Before::Nothing, "Read-only file system"},
      {"a read-only mount, an album more", true, false, false, Before::AnAlbumMore, "Read-only file system"},
      {"a read-only mount, up to date", true, false, false, Before::UpToDate, nullptr},
      {"a read-only mount, a stale playlist", true, false, false, Before::AStalePlaylist, "Read-only file system"},
      {"a folder the user may not write, a stale playlist", false, true, false, Before::AStalePlaylist,
       "Permission denied"},
      {"--into a read-only mount", true, false, true, Before::Nothing, "Read-only file system"},
      {"a folder the user may not write", false, true, false, Before::Nothing, "Permission denied"},
      {"a folder the user may not write, an album changed", false, true, false, Before::AChangedAlbum,
       "Permission denied"},
      {"--into a folder the user may not write", false, true, true, Before::AnAlbumMore, "Permission denied"},
      {"a read-only mount the user may not write either", true, true, false, Before::Nothing, "Read-only file system"},
  };
  for (const Case& c : cases) {
    if (c.readOnly && ::geteuid() != 0) continue;  // only root mounts
    TempFolder tree;
    for (const char* album : {"Music/A/1.mp3", "Music/B/1.mp3", "Music/日本/1.flac"}) tree.File(album);
    const fs::path lists = c.into ? tree.path() / "Lists" : tree.path() / "Music";
    // --into DIR last, if given.
    std::vector<std::string> options;
    if (c.before == Before::AStalePlaylist) options.push_back("--prune");
    if (c.into) options.insert(options.end(), {"--into", lists.string()});
    const auto args = [&](std::vector<std::string> front, const std::string& music) {
      front.insert(front.end(), options.begin(), options.end());
      front.push_back(music);
      return front;
    };
    if (c.before != Before::Nothing) {
      ASSERT_EQ(RunSaying(args({}, tree.root() + "Music"), false).status, 0) << c.what;
    }
    if (c.before == Before::AnAlbumMore) tree.File("Music/C/1.mp3");
    if (c.before == Before::AChangedAlbum) tree.File("Music/B/2.mp3");
    if (c.before == Before::AStalePlaylist) tree.File("Music/Gone.m3u8", "Gone/1.mp3\r\n");
    fs::create_directories(lists);
    if (c.asUser) {
      fs::permissions(tree.path(), fs::perms::all);
      for (const auto& entry : fs::recursive_directory_iterator(tree.path())) {
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << c.what;
      }
      fs::permissions(lists, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    }
    std::unique_ptr<ReadOnlyView> view;
    std::string music = tree.root() + "Music";
    if (c.readOnly) {
      view = std::make_unique<ReadOnlyView>(lists);
      if (!view->failure().empty()) GTEST_SKIP() << "cannot mount a read-only view here: " << view->failure();
      if (c.into) {
        options.back() = view->str();
      } else {
        music = view->str();
      }
    }
    const auto contents = Contents(lists);
    const Said dryRun = RunSaying(args({"-n", "-v"}, music), c.asUser);
    EXPECT_EQ(Contents(lists), contents) << c.what << ": the dry run wrote";
    const Said run = RunSaying(args({"-v"}, music), c.asUser);
    EXPECT_EQ(run.status, c.reason ? 1 : 0) << c.what << ": " << run.err;
    if (c.reason != nullptr) {
      const std::string message = c.before == Before::AStalePlaylist ? "remove" : "create";
      EXPECT_NE(run.err.find("rivulist: Unable to " + message + " file \""), std::string::npos)
          << c.what << ": " << run.err;
      EXPECT_NE(run.err.find(std::string("\": ") + c.reason + "\n"), std::string::npos) << c.what << ": " << run.err;
    }
    EXPECT_EQ(dryRun.status, run.status) << c.what;
    EXPECT_EQ(dryRun.out, run.out) << c.what;
    EXPECT_EQ(dryRun.err, run.err) << c.what;
  }
}

TEST(SystemFileSystem, ALinkToProcIsNotEntered) {
  TempFolder tree, elsewhere;
  tree.File("A/a.mp3");
  elsewhere.File("x.mp3");
  fs::create_directory_symlink("/proc", tree.path() / "kernel");
  // Entered, /proc would lead by the run's own working folder to a folder
  // with a track, and write a playlist for it.
  const Ended ended = RunIn({RIVULIST_PROGRAM, tree.str()}, elsewhere.str());
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(tree.Playlists(), std::vector<std::string>{"A.m3u8"});
}

// The folder to write into is made by the run, with the folders above it; a
// dry run makes nothing, and fails where the run would fail to make it.
TEST(DryRun, SaysWhatTheRunSaysOfAFolderToWriteIntoThatIsMissing) {
  TempFolder tree;
  tree.File("Music/A/1.mp3");
  tree.Folder("Mount");
  const ReadOnlyView view(tree.path() / "Mount");
  struct Case {
    std::string into;
    int status;
  };
  std::vector<Case> cases = {{tree.root() + "New/Lists", 0}};
  if (view.failure().empty()) cases.push_back({view.str() + "/New/Lists", 1});
  for (const Case& c : cases) {
    const std::vector<std::string> arguments = {"-v", "--into", c.into, tree.root() + "Music"};
    std::vector<std::string> dry = arguments;
    dry.insert(dry.begin(), "-n");
    const Said dryRun = RunSaying(dry, false);
    EXPECT_FALSE(fs::exists(c.into)) << c.into << ": the dry run made it";
    const Said run = RunSaying(arguments, false);
    EXPECT_EQ(run.status, c.status) << c.into << ": " << run.err;
    EXPECT_EQ(dryRun.status, run.status) << c.into;
    EXPECT_EQ(dryRun.out, run.out) << c.into;
    EXPECT_EQ(dryRun.err, run.err) << c.into;
  }
}

}  // namespace
}  // namespace rivulist
