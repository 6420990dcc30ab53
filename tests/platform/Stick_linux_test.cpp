// Playlists on a stick or card (FAT, exFAT): a file system that ignores
// case, keeps no owners nor permission bits, and has no rename that refuses
// to replace, and which gives a file the time of each rename (FAT). The
// double below bends the real disk into one: a name is taken as the entry
// equal to it but for case, where there is one, as the FUSE drivers of FAT
// and exFAT take it; the owner and mode calls fail inside the program's own
// Linux code, as those drivers make them fail.
#include <errno.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "playlist/PathRules.h"
#include "shell/Program.h"
#include "tests/ForwardingFileSystem.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

// What fchown and fchmod answer while this thread writes a file of the
// stick: 0 for the real call, or the error they fail with.
thread_local int tOwnerError = 0;
thread_local int tModeError = 0;

}  // namespace
}  // namespace rivulist

// The test program's own fchown and fchmod, which the program's Linux code
// calls instead of the C library's: the real calls unless a stick's file is
// being written.
extern "C" int fchown(int fd, uid_t owner, gid_t group) noexcept {
  if (rivulist::tOwnerError != 0) {
    errno = rivulist::tOwnerError;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fchown, fd, owner, group));
}

extern "C" int fchmod(int fd, mode_t mode) noexcept {
  if (rivulist::tModeError != 0) {
    errno = rivulist::tModeError;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
}

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::ForwardingFileSystem;
using testing::ForwardingPlaylistFolder;
using testing::TempFolder;

// The real disk as a stick shows it.
class Stick final : public ForwardingFileSystem {
 public:
  // Called with a name about to be moved aside for its removal, and again
  // once it has been.
  std::function<void(const std::string& name, bool moved)> meanwhile = [](const std::string&, bool) {};
  int ownerError = ENOSYS;
  int modeError = EPERM;
  // What the playlist folder says of its listings: the Linux program's own
  // says they are exact on a stick too, Windows' says they are not.
  bool listedNamesAreExact = false;

  std::unique_ptr<PlaylistFolder> OpenPlaylistFolder(const std::string& folder, std::string& reason) override {
    auto real = ForwardingFileSystem::OpenPlaylistFolder(folder, reason);
    if (real) root_ = folder;
    return real ? std::make_unique<Folder>(*this, std::move(real), folder) : nullptr;
  }

 private:
  // The entry of `folder` that `name` names: itself, or else one equal to
  // it but for case.
  static std::string Spelled(const fs::path& folder, const std::string& name) {
    const std::string lowered = AsciiLower(name);
    std::string spelled = name;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const std::string listed = entry.path().filename().string();
      if (listed == name) return name;
      if (AsciiLower(listed) == lowered) spelled = listed;
    }
    return spelled;
  }

  static bool InAnyCase(const fs::path& folder, std::string_view path) {
    const std::size_t end = path.find('/');
    const std::string part = AsciiLower(path.substr(0, end));
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (AsciiLower(entry.path().filename().string()) != part) continue;
      if (end == std::string_view::npos || InAnyCase(entry.path(), path.substr(end + 1))) return true;
    }
    return false;
  }

  class File final : public FileToWrite {
   public:
    File(Stick& stick, std::unique_ptr<FileToWrite> real) : stick_(stick), real_(std::move(real)) {}
    bool Ownership(FileOwnership& now, std::string& reason) override { return real_->Ownership(now, reason); }
    ChangeOutcome ChangeOwner(std::uint32_t owner, std::uint32_t group, std::string& reason) override {
      tOwnerError = stick_.ownerError;
      const ChangeOutcome changed = real_->ChangeOwner(owner, group, reason);
      tOwnerError = 0;
      return changed;
    }
    ChangeOutcome ChangeMode(std::uint32_t mode, std::string& reason) override {
      tModeError = stick_.modeError;
      const ChangeOutcome changed = real_->ChangeMode(mode, reason);
      tModeError = 0;
      return changed;
    }
    bool Write(std::string_view bytes, std::string& reason) override { return real_->Write(bytes, reason); }
    bool Close(std::string& reason) override { return real_->Close(reason); }

   private:
    Stick& stick_;
    std::unique_ptr<FileToWrite> real_;
  };

  class Own final : public ForwardingPlaylistFolder {
   public:
    Own(Stick& stick, std::unique_ptr<PlaylistFolder> real, std::string path, std::string target)
        : ForwardingPlaylistFolder(std::move(real)),
          stick_(stick),
          path_(std::move(path)),
          target_(std::move(target)) {}
    std::unique_ptr<PlaylistFolder> MakeFolder(const std::string& name, CreateResult& result,
                                               std::string& reason) override {
      auto real = ForwardingPlaylistFolder::MakeFolder(name, result, reason);
      return real ? std::make_unique<Own>(stick_, std::move(real), path_ + name + "/", target_) : nullptr;
    }
    std::unique_ptr<FileToWrite> MakeFile(const std::string& name, bool keepPrivate, CreateResult& result,
                                          std::string& reason) override {
      auto real = ForwardingPlaylistFolder::MakeFile(Spelled(path_, name), keepPrivate, result, reason);
      return real ? std::make_unique<File>(stick_, std::move(real)) : nullptr;
    }
    bool MoveIntoPlace(const std::string& name, const std::string& target, std::string& reason) override {
      return ForwardingPlaylistFolder::MoveIntoPlace(Spelled(path_, name), Spelled(target_, target), reason);
    }
    MoveResult MoveHere(const std::string& source, const std::string& name, std::string& reason) override {
      stick_.meanwhile(source, false);
      const std::string spelled = Spelled(path_, name);
      const MoveResult moved = ForwardingPlaylistFolder::MoveHere(Spelled(target_, source), spelled, reason);
      if (moved == MoveResult::Moved) {
        fs::last_write_time(path_ + spelled, fs::file_time_type::clock::now() + std::chrono::seconds(10));
      }
      stick_.meanwhile(source, true);
      return moved;
    }
    std::unique_ptr<FileToRead> OpenToRead(const std::string& name, NameKind& kind, std::string& reason) override {
      return ForwardingPlaylistFolder::OpenToRead(Spelled(path_, name), kind, reason);
    }
    bool Remove(const std::string& name, std::string& reason) override {
      return ForwardingPlaylistFolder::Remove(Spelled(path_, name), reason);
    }
    // renameat2 says EINVAL to RENAME_NOREPLACE there.
    MoveResult MoveOutUnlessTaken(const std::string&, const std::string&, std::string&) override {
      return MoveResult::Unsupported;
    }

   private:
    Stick& stick_;
    const std::string path_;    // with its trailing separator
    const std::string target_;  // the playlist folder's, likewise
  };

  class Folder final : public ForwardingPlaylistFolder {
   public:
    Folder(Stick& stick, std::unique_ptr<PlaylistFolder> real, std::string path)
        : ForwardingPlaylistFolder(std::move(real)), stick_(stick), path_(std::move(path)) {}
    bool ListedNamesAreExact() const override { return stick_.listedNamesAreExact; }
    // What the system tells of a stick's folder by looking up its names.
    bool NamesIgnoreCase() override { return true; }
    bool Look(const std::string& name, NameKind& kind, FileMarks& marks, std::string& reason) override {
      return ForwardingPlaylistFolder::Look(Spelled(path_, name), kind, marks, reason);
    }
    std::unique_ptr<FileToRead> OpenToRead(const std::string& name, NameKind& kind, std::string& reason) override {
      return ForwardingPlaylistFolder::OpenToRead(Spelled(path_, name), kind, reason);
    }
    bool MayReplace(const std::string& name, const FileToRead& file, std::string& reason) override {
      return ForwardingPlaylistFolder::MayReplace(Spelled(path_, name), file, reason);
    }
    std::unique_ptr<PlaylistFolder> MakeFolder(const std::string& name, CreateResult& result,
                                               std::string& reason) override {
      auto real = ForwardingPlaylistFolder::MakeFolder(name, result, reason);
      return real ? std::make_unique<Own>(stick_, std::move(real), path_ + name + "/", path_) : nullptr;
    }
    // Names equal but for case are one name.
    bool Exists(const std::string& path) const override {
      return ForwardingPlaylistFolder::Exists(path) || InAnyCase(stick_.root_, path);
    }

   private:
    Stick& stick_;
    const std::string path_;  // with its trailing separator
  };

  std::string root_;
};

class Captured final : public Console {
 public:
  void Out(std::string_view text) override { out.append(text); }
  void Err(std::string_view text) override { err.append(text); }
  bool ErrIsTerminal() override { return false; }
  std::string out, err;
};

struct Outcome {
  int status;
  std::string out, err;
};

Outcome RunOn(Stick& stick, std::vector<std::string> arguments) {
  Captured console;
  const ProgramOutcome outcome = RunCommandLine(stick, arguments, console, {});
  return {outcome.status, console.out, console.err};
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Stick, PruneRemovesStalePlaylistsAndKeepsChangedOnes) {
  struct Case {
    const char* what;
    std::function<void(const TempFolder&, Stick&)> arrange;
    int status;
    std::string err;                // "%r" stands for the root
    std::vector<std::string> left;  // the root's entries afterwards
    std::string gone;               // what stands at Gone.m3u8 afterwards, or empty
  };
  const std::string handMade = "#EXTM3U\r\n#PLAYLIST:Mine\r\n#EXTINF:1,x\r\nGone/1.mp3\r\n";
  const Case cases[] = {
      {"stale", [](const TempFolder&, Stick&) {}, 0, "", {"Album", "Album.m3u8", "Case.m3u8"}, ""},
      {"a list renamed over it before its removal",
       [&](const TempFolder& tree, Stick& stick) {
         tree.File("mine.m3u8", handMade);
         stick.meanwhile = [&tree](const std::string& name, bool moved) {
           if (name == "Gone.m3u8" && !moved) fs::rename(tree.path() / "mine.m3u8", tree.path() / "Gone.m3u8");
         };
       },
       0,
       "rivulist: Kept \"%rGone.m3u8\": it was replaced while it was pruned\n",
       {"Album", "Album.m3u8", "Case.m3u8", "Gone.m3u8"},
       handMade},
      {"rewritten in place with as many bytes",
       [&](const TempFolder& tree, Stick& stick) {
         stick.meanwhile = [&tree](const std::string& name, bool moved) {
           if (name == "Gone.m3u8" && !moved) tree.File("Gone.m3u8", "Gone/2.mp3\r\n");
         };
       },
       0,
       "rivulist: Kept \"%rGone.m3u8\": it was replaced while it was pruned\n",
       {"Album", "Album.m3u8", "Case.m3u8", "Gone.m3u8"},
       "Gone/2.mp3\r\n"},
      {"and then the name taken again",
       [&](const TempFolder& tree, Stick& stick) {
         tree.File("mine.m3u8", handMade);
         stick.meanwhile = [&tree](const std::string& name, bool moved) {
           if (name != "Gone.m3u8") return;
           if (!moved) fs::rename(tree.path() / "mine.m3u8", tree.path() / "Gone.m3u8");
           if (moved) tree.File("Gone.m3u8", "newest");
         };
       },
       1,
       "rivulist: Unable to remove file \"%rGone.m3u8\": it changed meanwhile, and another file took its name; "
       "kept as \"Gone.m3u8.kept\"\n",
       {"Album", "Album.m3u8", "Case.m3u8", "Gone.m3u8", "Gone.m3u8.kept"},
       "newest"},
  };
  for (const Case& c : cases) {
    TempFolder tree;
    tree.File("Album/1.mp3");
    tree.File("Gone.m3u8", "Gone/1.mp3\r\n");
    // Its track is there, in another case.
    tree.File("Case.m3u8", "ALBUM/1.MP3\r\n");
    Stick stick;
    c.arrange(tree, stick);
    const Outcome run = RunOn(stick, {"--prune", "-v", "-j1", tree.str()});
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_EQ(run.err, ReplaceAll(c.err, "%r", tree.root())) << c.what;
    EXPECT_EQ(run.out.find("Gone.m3u8\tremoved") != std::string::npos, c.gone.empty()) << c.what << ": " << run.out;
    EXPECT_EQ(Entries(tree.path()), c.left) << c.what;
    if (!c.gone.empty()) {
      EXPECT_EQ(tree.Read("Gone.m3u8"), c.gone) << c.what;
    }
    if (c.left.back() == "Gone.m3u8.kept") {
      EXPECT_EQ(tree.Read("Gone.m3u8.kept"), handMade) << c.what;
    }
  }
}

// A changed playlist is replaced there as the stick can store it: an owner
// or mode it cannot keep is no failure, any other refusal is.
TEST(Stick, AChangedPlaylistIsReplacedWhereOwnersAreNotKept) {
  struct Case {
    const char* what;
    bool otherOwner;  // the old playlist belongs to another user (root only)
    int ownerError, modeError;
    int status;
  };
  const Case cases[] = {
      {"no chown, chmod refused", true, ENOSYS, EPERM, 0}, {"chown unsupported", true, EOPNOTSUPP, 0, 0},
      {"chown refused", true, EPERM, ENOSYS, 0},           {"chmod unsupported", false, 0, EOPNOTSUPP, 0},
      {"chown failing otherwise", true, EIO, 0, 1},        {"chmod failing otherwise", false, 0, EIO, 1},
  };
  for (const Case& c : cases) {
    if (c.otherOwner && ::geteuid() != 0) continue;  // only root may give a file away
    TempFolder tree;
    tree.File("Album/1.mp3");
    Stick stick;
    ASSERT_EQ(RunOn(stick, {tree.str()}).status, 0) << c.what;
    const std::string old = tree.Read("Album.m3u8");
    ASSERT_EQ(::chmod((tree.path() / "Album.m3u8").c_str(), 0644), 0);
    if (c.otherOwner) {
      ASSERT_EQ(::chown((tree.path() / "Album.m3u8").c_str(), 65534, 65534), 0);
    }
    tree.File("Album/2.mp3");
    stick.ownerError = c.ownerError;
    stick.modeError = c.modeError;
    const Outcome run = RunOn(stick, {"-v", tree.str()});
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_EQ(tree.Read("Album.m3u8"), c.status == 0 ? "\xEF\xBB\xBF"
                                                       "Album/1.mp3\r\nAlbum/2.mp3\r\n"
                                                     : old)
        << c.what;
    EXPECT_EQ(run.out, c.status == 0 ? std::string("Album\tchanged\n")
                                     : "Album\tStream write error in file \"" + tree.root() +
                                           "Album.m3u8\": Input/output error\n")
        << c.what;
    EXPECT_EQ(Entries(tree.path()), (std::vector<std::string>{"Album", "Album.m3u8"})) << c.what << ": left behind";
  }
}

// Two folders whose playlists' names are equal but for case ("ABBA/Gold"
// and "Abba_Gold") share one playlist on a stick, the later folder's. The
// dry run before each run says what that run then says, however the
// folder's listing is taken and wherever the playlists go.
TEST(Stick, ADryRunSaysWhatTheRunSaysOfNamesEqualButForCase) {
  struct Case {
    const char* what;
    bool listedNamesAreExact;
    bool into;
    const char* jobs;
  };
  const Case cases[] = {
      {"the Linux program, into the root", true, false, "1"},
      {"the Linux program, into the root, 8 jobs", true, false, "8"},
      {"the Linux program, --into", true, true, "1"},
      {"the Linux program, --into, 8 jobs", true, true, "8"},
      {"names compared by the volume", false, false, "1"},
  };
  for (const Case& c : cases) {
    TempFolder tree;
    tree.File("Music/ABBA/Gold/a.mp3");
    tree.File("Music/Abba_Gold/b.mp3");
    tree.File("Music/Abba_Gold/c.mp3");
    tree.File("Music/日本/1.flac");
    const fs::path lists = c.into ? tree.path() / "Lists" : tree.path() / "Music";
    fs::create_directories(lists);
    std::vector<std::string> arguments = {"--no-bom", "-j", c.jobs, tree.root() + "Music"};
    if (c.into) arguments.insert(arguments.begin(), {"--into", lists.string()});
    Stick stick;
    stick.listedNamesAreExact = c.listedNamesAreExact;
    for (const char* step : {"a first run", "a rerun", "a track more"}) {
      if (std::string(step) == "a track more") tree.File("Music/Abba_Gold/d.mp3");
      const std::vector<std::string> before = Entries(lists);
      std::vector<std::string> dry = arguments;
      dry.insert(dry.begin(), {"-n", "-v"});
      const Outcome dryRun = RunOn(stick, dry);
      EXPECT_EQ(Entries(lists), before) << c.what << ", " << step << ": the dry run wrote";
      std::vector<std::string> verbose = arguments;
      verbose.insert(verbose.begin(), "-v");
      const Outcome run = RunOn(stick, verbose);
      EXPECT_EQ(run.status, 0) << c.what << ", " << step << ": " << run.err;
      EXPECT_EQ(dryRun.out, run.out) << c.what << ", " << step;
      EXPECT_EQ(dryRun.status, run.status) << c.what << ", " << step;
      EXPECT_EQ(dryRun.err, run.err) << c.what << ", " << step;
    }
    // One playlist for the two, the one written later.
    std::vector<std::string> pair;
    for (const std::string& name : Entries(lists)) {
      if (AsciiLower(name) == "abba_gold.m3u8") pair.push_back(name);
    }
    ASSERT_EQ(pair.size(), 1u) << c.what;
    const std::string up = c.into ? "../Music/" : "";
    EXPECT_EQ(tree.Read(fs::relative(lists / pair[0], tree.path()).string()), up + "ABBA/Gold/a.mp3\r\n") << c.what;
  }
}

}  // namespace
}  // namespace rivulist
