// The edges of a run, with the built program as a process: a stop request
// in the middle, folders that cannot be listed, links into the kernel's own
// file systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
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

}  // namespace
}  // namespace rivulist
