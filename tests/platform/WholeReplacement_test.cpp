// Playlists are replaced whole or not at all: whatever stops a run (a kill
// at any system call, a full disk, a second run at once) and whatever is
// planted at a playlist's name, each playlist holds its old bytes or its
// complete new ones, and nothing outside the root changes.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/Builder.h"
#include "playlist/Replacement.h"
#include "tests/ChildProcess.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

const std::string kBom = "\xEF\xBB\xBF";

// Runs `argv` with its output thrown away; its exit status, or -1 when a
// signal ended it.
int RunCommand(const std::vector<std::string>& argv) { return testing::RunChild(argv).status; }

bool HaveStrace() { return RunCommand({"strace", "-V"}) == 0; }

// A mount the test made, undone however the test ends: a failed assertion
// or a skip part-way leaves nothing mounted in the temporary folder.
class Mounted {
 public:
  explicit Mounted(std::string point) : point_(std::move(point)) {}
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  ~Mounted() { ::umount2(point_.c_str(), MNT_DETACH); }

 private:
  const std::string point_;
};

// Every regular file directly in the folder, by name, with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

bool IsTemporary(const std::string& name) { return name.rfind(".rivulist-", 0) == 0; }

// What runs left in the folder: staging folders (or anything else of ours).
std::set<std::string> Leftovers(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (IsTemporary(entry.path().filename().string())) names.insert(entry.path().filename().string());
  }
  return names;
}

// A small library whose playlists a rerun changes: one grows, one shrinks,
// one is new, one stays.
struct Library {
  TempFolder tree;
  std::map<std::string, std::string> before;  // playlist → old bytes
  std::map<std::string, std::string> after;   // playlist → new bytes

  Library() {
    tree.File("Grows/01 a.mp3");
    tree.File("Grows/02 b.mp3");
    tree.File("Shrinks/01 a.mp3");
    tree.File("Stays/x.flac");
    tree.File("New/y.mp3");
    tree.File("日本/曲.mp3");
    const std::string self = tree.path().filename().string();
    tree.File("top.mp3");
    before = {{"Grows.m3u8", kBom + "Grows/01 a.mp3\r\n"},
              {"Shrinks.m3u8", kBom + "Shrinks/01 a.mp3\r\nShrinks/02 gone.mp3\r\nShrinks/03 gone.mp3\r\n"},
              {"Stays.m3u8", kBom + "Stays/x.flac\r\n"},
              {"日本.m3u8", kBom + "日本/古い.mp3\r\n"},
              {self + ".m3u8", kBom + "old.mp3\r\n"}};
    after = {{"Grows.m3u8", kBom + "Grows/01 a.mp3\r\nGrows/02 b.mp3\r\n"},
             {"Shrinks.m3u8", kBom + "Shrinks/01 a.mp3\r\n"},
             {"Stays.m3u8", kBom + "Stays/x.flac\r\n"},
             {"New.m3u8", kBom + "New/y.mp3\r\n"},
             {"日本.m3u8", kBom + "日本/曲.mp3\r\n"},
             {self + ".m3u8", kBom + "top.mp3\r\n"}};
    Reset();
  }

  // Puts the old playlists back; `keepLeftovers` keeps what earlier runs
  // left, otherwise removed as a user who read the README may.
  void Reset(bool keepLeftovers = false) const {
    for (const auto& [name, bytes] : Files(tree.path())) {
      if (name.size() > 5 && name.substr(name.size() - 5) == ".m3u8") fs::remove(tree.path() / name);
    }
    if (!keepLeftovers) {
      for (const std::string& name : Leftovers(tree.path())) fs::remove_all(tree.path() / name);
    }
    for (const auto& [name, bytes] : before) tree.File(name, bytes);
  }

  // Each playlist holds its old bytes or its new ones, a new one may be
  // missing, and nothing else lies in the root but, after a kill, the run's
  // one staging folder.
  void ExpectOldOrNew(const std::string& context, bool killed) const {
    const std::set<std::string> left = Leftovers(tree.path());
    EXPECT_LE(left.size(), killed ? 1u : 0u) << context << ": left " << *left.begin();
    for (const std::string& name : left) {
      EXPECT_TRUE(fs::is_directory(tree.path() / name)) << context << ": " << name << " left in the root";
    }
    for (const auto& [name, bytes] : Files(tree.path())) {
      if (name == "top.mp3") continue;
      const auto old = before.find(name);
      const auto now = after.find(name);
      ASSERT_TRUE(now != after.end()) << context << ": stray " << name;
      EXPECT_TRUE(bytes == now->second || (old != before.end() && bytes == old->second))
          << context << ": " << name << " holds neither its old nor its new bytes: " << bytes;
    }
    for (const auto& [name, bytes] : before) {
      EXPECT_TRUE(fs::exists(tree.path() / name)) << context << ": " << name << " lost";
    }
  }
};

// How often the program makes each system call when run with `arguments`.
std::map<std::string, int> CallCounts(const std::vector<std::string>& arguments) {
  TempFolder scratch;
  const std::string report = scratch.root() + "counts";
  std::vector<std::string> argv = {"strace", "-f", "-c", "-U", "name,calls", "-o", report, RIVULIST_PROGRAM};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  RunCommand(argv);
  std::map<std::string, int> counts;
  std::ifstream in(report);
  std::string name;
  std::string calls;
  while (in >> name >> calls) {
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos &&
        calls.find_first_not_of("0123456789") == std::string::npos) {
      counts[name] = std::stoi(calls);
    }
  }
  return counts;
}

TEST(WholeReplacement, AKillAtAnySystemCallLeavesOldOrNewBytes) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  const Library library;
  const std::vector<std::string> watched = {"openat",   "newfstatat", "faccessat2", "pread64",  "write",
                                            "close",    "fchmod",     "fchown",     "renameat", "unlinkat",
                                            "pwrite64", "ftruncate",  "mkdirat"};
  // The calls made before the program's own code runs (loading libraries)
  // are the same for every run, so they are counted once and skipped.
  const std::map<std::string, int> start = CallCounts({"--version"});
  for (const std::string jobs : {"1", "4"}) {
    library.Reset();
    const std::map<std::string, int> counts = CallCounts({"--bom", "-j", jobs, library.tree.str()});
    ASSERT_GT(counts.count("renameat"), 0u) << "the rerun replaced nothing";
    for (const std::string& call : watched) {
      const auto found = counts.find(call);
      if (found == counts.end()) continue;
      const auto before = start.find(call);
      for (int n = before == start.end() ? 1 : before->second; n <= found->second; ++n) {
        library.Reset();
        const std::string context = call + " #" + std::to_string(n) + " with " + jobs + " jobs";
        RunCommand({"strace", "-f", "-o", "/dev/null", "-e",
                    "inject=" + call + ":signal=KILL:when=" + std::to_string(n), RIVULIST_PROGRAM, "--bom", "-j", jobs,
                    library.tree.str()});
        // A kill may leave the run's staging folder; never a torn playlist.
        library.ExpectOldOrNew(context, true);
        // What it left costs the next run nothing, and stays as it was.
        const std::set<std::string> left = Leftovers(library.tree.path());
        EXPECT_EQ(RunCommand({RIVULIST_PROGRAM, "--bom", "-j", jobs, library.tree.str()}), 0) << context;
        EXPECT_EQ(Leftovers(library.tree.path()), left) << context;
        for (const auto& [name, bytes] : library.after) {
          EXPECT_EQ(library.tree.Read(name), bytes) << context << ", then a rerun";
        }
        if (HasFailure()) return;
      }
    }
    // And a run that is not killed finishes the job.
    library.Reset();
    EXPECT_EQ(RunCommand({RIVULIST_PROGRAM, "--bom", "-j", jobs, library.tree.str()}), 0);
    EXPECT_EQ(Files(library.tree.path()).size(), library.after.size() + 1);
    library.ExpectOldOrNew("finished", false);
  }
}

// The program run with `arguments` under strace with `options`, following
// every thread. Under the tracer a sanitized build's leak check cannot run
// and would end the program.
std::vector<std::string> Traced(const std::vector<std::string>& options, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(RIVULIST_PROGRAM);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// Which close, counted among the calls of the thread that makes it, closes
// the first temporary file a run with `arguments` writes (the case probe
// aside), or 0 when it writes none. strace counts each thread's calls on
// their own, so the runs this is for walk on one thread.
int CloseOfFirstTemporaryFile(const std::vector<std::string>& arguments) {
  TempFolder scratch;
  const std::string log = scratch.root() + "closes";
  RunCommand(Traced({"-y", "-e", "trace=close", "-o", log}, arguments));
  std::map<std::string, int> closes;  // by thread
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::size_t call = line.find(" close(");
    if (call == std::string::npos) continue;
    const int n = ++closes[line.substr(0, call)];
    const std::size_t end = line.find(">)", call);
    const std::size_t name = line.rfind('/', end);
    if (end == std::string::npos || name == std::string::npos || line.find("/.rivulist-", call) > name) continue;
    const std::string file = line.substr(name + 1, end - name - 1);
    if (file.ends_with(".tmp") && file.find_first_not_of("0123456789") == file.size() - 4) return n;
  }
  return 0;
}

// A write that fails only as the temporary file is closed, as NFS, CIFS or
// a quota report it (EIO, ENOSPC, EDQUOT), is a failed write like any
// other: the file is never put in place, the old playlist keeps its bytes,
// nothing staged is left, and the run says so and fails.
TEST(WholeReplacement, AWriteThatFailsOnlyAtTheCloseKeepsTheOldPlaylist) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  struct Case {
    const char* error;
    const char* words;
    bool replaces;  // an old playlist is there to keep; otherwise none may appear
  };
  const Case cases[] = {
      {"EIO", "Input/output error", true},
      {"ENOSPC", "No space left on device", false},
      {"EDQUOT", "Disk quota exceeded", true},
  };
  const std::string old = "\xE6\x97\xA5\xE6\x9C\xAC/\xE5\x8F\xA4\xE3\x81\x84.mp3\r\n";
  const std::string now = "\xE6\x97\xA5\xE6\x9C\xAC/\xE6\x9B\xB2.mp3\r\n";
  const std::string playlist = "\xE6\x97\xA5\xE6\x9C\xAC.m3u8";
  for (const Case& c : cases) {
    TempFolder tree, scratch;
    tree.File("\xE6\x97\xA5\xE6\x9C\xAC/\xE6\x9B\xB2.mp3");
    tree.File("A/a.mp3");
    tree.File("A.m3u8", "A/a.mp3\r\n");
    const auto arrange = [&] {
      if (c.replaces) {
        tree.File(playlist, old);
      } else {
        fs::remove(tree.path() / playlist);
      }
    };
    const std::vector<std::string> arguments = {"-j", "1", tree.str()};
    arrange();
    const int n = CloseOfFirstTemporaryFile(arguments);
    ASSERT_GT(n, 0) << c.error << ": the run wrote no temporary file";
    arrange();
    const std::string err = scratch.root() + "err";
    const std::string inject = "inject=close:error=" + std::string(c.error) + ":when=" + std::to_string(n);
    EXPECT_EQ(testing::RunChild(Traced({"-o", "/dev/null", "-e", inject}, arguments), {}, err).status, 1) << c.error;
    EXPECT_EQ(scratch.Read("err"),
              "rivulist: Stream write error in file \"" + tree.root() + playlist + "\": " + c.words + "\n")
        << c.error;
    if (c.replaces) {
      EXPECT_EQ(tree.Read(playlist), old) << c.error;
    } else {
      EXPECT_FALSE(tree.Exists(playlist)) << c.error;
    }
    EXPECT_EQ(tree.Read("A.m3u8"), "A/a.mp3\r\n") << c.error;
    EXPECT_EQ(Leftovers(tree.path()), std::set<std::string>{}) << c.error << ": the temporary file was left";
    // Nothing else stood in the way: a run whose close succeeds writes it.
    EXPECT_EQ(RunCommand({RIVULIST_PROGRAM, tree.str()}), 0) << c.error;
    EXPECT_EQ(tree.Read(playlist), now) << c.error;
  }
}

// With --into, a kill at any rename, removal or write into the playlists'
// folder leaves each playlist there old or new, and the next run finishes.
TEST(WholeReplacement, AKillWritingIntoAnotherFolderLeavesOldOrNewBytes) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  TempFolder tree;
  constexpr int kAlbums = 6;
  for (int album = 0; album < kAlbums; ++album) tree.File("Music/Album " + std::to_string(album) + "/1.mp3");
  const std::string music = tree.root() + "Music", lists = tree.root() + "Lists";
  ASSERT_EQ(RunCommand({RIVULIST_PROGRAM, "--into", lists, music}), 0);
  const std::map<std::string, std::string> before = Files(lists);
  for (int album = 0; album < kAlbums; album += 2) tree.File("Music/Album " + std::to_string(album) + "/2.mp3");
  ASSERT_EQ(RunCommand({RIVULIST_PROGRAM, "--into", lists, music}), 0);
  const std::map<std::string, std::string> after = Files(lists);
  for (const std::string call : {"renameat", "mkdirat", "unlinkat", "write"}) {
    for (int n = 1; n <= 8; ++n) {
      for (const auto& [name, bytes] : before) tree.File("Lists/" + name, bytes);
      const std::string context = call + " #" + std::to_string(n);
      RunCommand({"strace", "-f", "-o", "/dev/null", "-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(n),
                  RIVULIST_PROGRAM, "--into", lists, music});
      for (const auto& [name, bytes] : Files(lists)) {
        const auto old = before.find(name);
        const auto now = after.find(name);
        ASSERT_TRUE(now != after.end()) << context << ": stray " << name;
        EXPECT_TRUE(bytes == now->second || (old != before.end() && bytes == old->second))
            << context << ": " << name << " is torn";
      }
      EXPECT_LE(Leftovers(fs::path(lists)).size(), 1u) << context;
      EXPECT_EQ(RunCommand({RIVULIST_PROGRAM, "--into", lists, music}), 0) << context;
      EXPECT_EQ(Files(lists), after) << context << ", then a rerun";
      for (const std::string& left : Leftovers(fs::path(lists))) fs::remove_all(fs::path(lists) / left);
      if (HasFailure()) return;
    }
  }
}

// The disk that fills may be the root's own or, with --into, the folder
// the playlists go into while the tracks lie elsewhere.
TEST(WholeReplacement, AFullDiskKeepsEveryOldPlaylist) {
  constexpr int kAlbums = 20, kTracks = 20;
  for (const bool into : {false, true}) {
    for (const std::string jobs : {"1", "12"}) {
      TempFolder mountPoint, elsewhere;
      // 32 pages: room for the first playlists, a page each, but not for all
      // of them grown to two pages.
      if (::mount("tmpfs", mountPoint.str().c_str(), "tmpfs", 0, "size=128k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
      }
      const Mounted mounted(mountPoint.str());
      const fs::path root = (into ? elsewhere.path() : mountPoint.path()) / "Music";
      const fs::path lists = into ? mountPoint.path() / "Lists" : root;
      std::vector<std::string> options;
      if (into) options = {"--into", lists.string()};
      const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), RIVULIST_PROGRAM);
        arguments.insert(arguments.end() - 1, options.begin(), options.end());
        return RunCommand(arguments);
      };
      for (int album = 0; album < kAlbums; ++album) {
        fs::create_directories(root / ("Album " + std::to_string(album)));
        std::ofstream(root / ("Album " + std::to_string(album)) / "01 t.mp3");
      }
      ASSERT_EQ(run({root.string()}), 0);
      const std::map<std::string, std::string> first = Files(lists);
      ASSERT_EQ(first.size(), static_cast<std::size_t>(kAlbums));
      for (int album = 0; album < kAlbums; ++album) {
        const fs::path folder = root / ("Album " + std::to_string(album));
        for (int track = 2; track <= kTracks; ++track) {
          std::ofstream(folder / (std::to_string(track) + " " + std::string(240, 'x') + ".mp3"));
        }
      }
      const std::string context = jobs + " jobs" + (into ? ", --into" : "");
      EXPECT_EQ(run({"-j", jobs, root.string()}), 1) << context << ": the disk should have filled";
      int replaced = 0;
      EXPECT_EQ(Leftovers(lists), std::set<std::string>{}) << context;
      for (const auto& [name, bytes] : Files(lists)) {
        const auto old = first.find(name);
        ASSERT_NE(old, first.end()) << name;
        const bool complete = bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n" &&
                              std::count(bytes.begin(), bytes.end(), '\n') == kTracks;
        EXPECT_TRUE(bytes == old->second || complete) << context << ": " << name << " was cut: " << bytes.size();
        replaced += complete ? 1 : 0;
      }
      // Workers' temporary files take room ahead of the walk, so with them
      // the disk may be full before the first playlist is put in place.
      if (jobs == "1") {
        EXPECT_GT(replaced, 0) << context << ": the disk was full from the start";
      }
      EXPECT_LT(replaced, kAlbums) << context << ": the disk never filled";
    }
  }
}

TEST(WholeReplacement, TwoRunsAtOnceEachLeaveCompletePlaylists) {
  TempFolder tree;
  for (int album = 0; album < 300; ++album) {
    tree.File("A" + std::to_string(album) + "/1.mp3");
    tree.File("A" + std::to_string(album) + "/2 " + std::string(album % 7, 'z') + ".mp3");
  }
  for (int round = 0; round < 5; ++round) {
    const pid_t first = ::fork();
    if (first == 0) ::_exit(RunCommand({RIVULIST_PROGRAM, "--bom", tree.str()}));
    const int second = RunCommand({RIVULIST_PROGRAM, "--no-bom", tree.str()});
    int status = 0;
    ::waitpid(first, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round;
    EXPECT_EQ(second, 0) << "round " << round;
    ASSERT_EQ(Leftovers(tree.path()), std::set<std::string>{}) << "round " << round;
    for (const auto& [name, bytes] : Files(tree.path())) {
      const std::string folder = name.substr(0, name.size() - 5);
      const int album = std::stoi(folder.substr(1));
      const std::string lines = folder + "/1.mp3\r\n" + folder + "/2 " + std::string(album % 7, 'z') + ".mp3\r\n";
      EXPECT_TRUE(bytes == lines || bytes == kBom + lines) << name << ": " << bytes;
    }
  }
}

// Opens the root as the builder does and writes one playlist through it.
WriteOutcome WriteThrough(PlaylistFolder& folder, const std::string& name, const std::string& bytes) {
  Replacement replacement(&folder, MakeNativeFileSystem()->ProcessNumber());
  StagedPlaylist staged = replacement.Stage(name, bytes, NameSeen::Unknown);
  staged.PutInPlace();
  return staged.outcome();
}

TEST(WholeReplacement, AHardLinkedPlaylistGetsAFileOfItsOwn) {
  TempFolder tree, outside;
  outside.File("notes.txt", "my notes\n");
  tree.File("A/a.mp3");
  ASSERT_EQ(::link((outside.root() + "notes.txt").c_str(), (tree.root() + "A.m3u8").c_str()), 0);
  EXPECT_EQ(RunCommand({RIVULIST_PROGRAM, tree.str()}), 0);
  EXPECT_EQ(outside.Read("notes.txt"), "my notes\n");
  EXPECT_EQ(tree.Read("A.m3u8"), "A/a.mp3\r\n");
}

TEST(WholeReplacement, AReplacedPlaylistKeepsItsPermissionsAndOwner) {
  TempFolder tree;
  tree.File("A.m3u8", "old\r\n");
  const std::string path = tree.root() + "A.m3u8";
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(tree.root(), reason);
  ASSERT_TRUE(folder);
  const mode_t old = ::umask(077);
  EXPECT_EQ(WriteThrough(*folder, "A.m3u8", "new\r\n"), WriteOutcome::Replaced);
  ::umask(old);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(info.st_uid, kNobody);
  }
  EXPECT_EQ(tree.Read("A.m3u8"), "new\r\n");
}

TEST(WholeReplacement, AnUnchangedPlaylistIsLeftAsItIs) {
  TempFolder tree;
  tree.File("A/a.mp3");
  ASSERT_EQ(RunCommand({RIVULIST_PROGRAM, tree.str()}), 0);
  struct stat first {};
  ASSERT_EQ(::stat((tree.root() + "A.m3u8").c_str(), &first), 0);
  ASSERT_EQ(RunCommand({RIVULIST_PROGRAM, tree.str()}), 0);
  struct stat second {};
  ASSERT_EQ(::stat((tree.root() + "A.m3u8").c_str(), &second), 0);
  EXPECT_EQ(first.st_ino, second.st_ino) << "an unchanged playlist was replaced";
  EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
  EXPECT_EQ(first.st_mtim.tv_sec, second.st_mtim.tv_sec);
}

TEST(WholeReplacement, ARootSwappedForALinkMidRunStillReceivesThePlaylists) {
  TempFolder parent, elsewhere;
  parent.Folder("Music");
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(parent.root() + "Music/", reason);
  ASSERT_TRUE(folder);
  fs::rename(parent.path() / "Music", parent.path() / "Moved");
  fs::create_directory_symlink(elsewhere.path(), parent.path() / "Music");
  EXPECT_EQ(WriteThrough(*folder, "A.m3u8", "a\r\n"), WriteOutcome::Created);
  EXPECT_EQ(parent.Read("Moved/A.m3u8"), "a\r\n");
  EXPECT_TRUE(Files(elsewhere.path()).empty());
}

TEST(WholeReplacement, WhatThisUserMayNotReplaceIsRefused) {
  TempFolder tree;
  tree.File("A/a.mp3");
  tree.File("A.m3u8", "read-only\r\n");
  const std::string path = tree.root() + "A.m3u8";
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    // Root may write anything; the case needs an ordinary user.
    ASSERT_EQ(::chown(tree.str().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((tree.root() + "A").c_str(), kNobody, kNobody), 0);
  }
  const auto runAsThatUser = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
      ::_exit(RunCommand({RIVULIST_PROGRAM, tree.str()}));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WEXITSTATUS(status);
  };
  EXPECT_EQ(runAsThatUser(), 1);
  EXPECT_EQ(tree.Read("A.m3u8"), "read-only\r\n");
  // Once it holds what the run would write, nothing needs changing, and
  // nothing needs the permission to change it.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  tree.File("A.m3u8", "A/a.mp3\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(runAsThatUser(), 0);
}

TEST(WholeReplacement, ADeviceAtAPlaylistsNameIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  TempFolder tree;
  tree.File("A/a.mp3");
  // The null device: were it opened for writing, the playlist would vanish
  // into it without a word.
  ASSERT_EQ(::mknod((tree.root() + "A.m3u8").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  EXPECT_EQ(RunCommand({RIVULIST_PROGRAM, tree.str()}), 1);
  struct stat info {};
  ASSERT_EQ(::lstat((tree.root() + "A.m3u8").c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// Every run in a new process-number space has the same number, as every run
// in a container does: killed runs leave staging folders under exactly the
// names the next run tries first.
TEST(WholeReplacement, RunsKilledWithTheSameProcessNumberNeverBlockTheNext) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  if (RunCommand({"unshare", "--pid", "--fork", "true"}) != 0) {
    GTEST_SKIP() << "cannot make a process-number space here (needs root)";
  }
  const Library library;
  // The program has the same process number in the space every time.
  const auto run = [&](const std::string& kill) {
    // The tracer keeps the process number the same in every run; under it,
    // a sanitized build's leak check cannot run and would end the program.
    std::vector<std::string> argv = {"unshare", "--pid", "--fork", "env",      "ASAN_OPTIONS=detect_leaks=0",
                                     "strace",  "-f",    "-o",     "/dev/null"};
    if (!kill.empty()) argv.insert(argv.end(), {"-e", "inject=renameat:signal=KILL:when=" + kill});
    argv.insert(argv.end(), {RIVULIST_PROGRAM, "--bom", "-j", "4", library.tree.str()});
    return RunCommand(argv);
  };
  for (const std::string kill : {"1", "2", "3"}) {
    library.Reset(true);
    run(kill);
  }
  const std::set<std::string> left = Leftovers(library.tree.path());
  ASSERT_EQ(left.size(), 3u);
  const std::string first = *left.begin();
  const std::string prefix = first.substr(0, first.rfind('-') + 1);
  for (const std::string& name : left) EXPECT_EQ(name.substr(0, prefix.size()), prefix) << "one process number";
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(Leftovers(library.tree.path()), left);
  for (const auto& [name, bytes] : library.after) EXPECT_EQ(library.tree.Read(name), bytes) << name;
}

// An up-to-date tree on a read-only mount: nothing needs writing, so
// nothing fails. A tree that needs a change there still fails.
TEST(WholeReplacement, AnUpToDateTreeOnAReadOnlyMountSucceeds) {
  TempFolder tree, mountPoint;
  tree.File("A/a.mp3");
  tree.File("B/b.mp3");
  tree.File("top.mp3");
  if (::mount(tree.str().c_str(), mountPoint.str().c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here (needs root): " << std::strerror(errno);
  }
  const Mounted mounted(mountPoint.str());
  // Through the mount: the root's playlist is named after the folder the
  // program is given.
  ASSERT_EQ(RunCommand({RIVULIST_PROGRAM, mountPoint.str()}), 0);
  if (::mount(nullptr, mountPoint.str().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "cannot make the mount read-only: " << std::strerror(errno);
  }
  for (const std::string jobs : {"1", "12"}) {
    EXPECT_EQ(RunCommand({RIVULIST_PROGRAM, "-j", jobs, mountPoint.str()}), 0) << jobs << " jobs";
  }
  tree.File("B/c.mp3");
  EXPECT_EQ(RunCommand({RIVULIST_PROGRAM, mountPoint.str()}), 1) << "a change cannot be written there";
  EXPECT_EQ(tree.Read("B.m3u8"), "B/b.mp3\r\n");
}

}  // namespace
}  // namespace rivulist
