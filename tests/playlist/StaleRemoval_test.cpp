// Removing stale playlists, on the system's real disk (Linux, or Windows
// under Wine): which lines count, and what a removal leaves when the disk
// changes under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/DryRunFolder.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/Prune.h"
#include "playlist/Removal.h"
#include "tests/ForwardingFileSystem.h"
#include "tests/TestFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::ForwardingFileSystem;
using testing::ForwardingPlaylistFolder;
using testing::TestFolder;

std::unique_ptr<PlaylistFolder> Open(FileSystem& fileSystem, const std::string& root) {
  std::string reason;
  auto folder = fileSystem.OpenPlaylistFolder(root, reason);
  EXPECT_TRUE(folder) << reason;
  return folder;
}

FileStamp StampOf(PlaylistFolder& folder, const std::string& name) {
  NameKind kind = NameKind::Absent;
  std::string reason;
  const auto file = folder.OpenToRead(name, kind, reason);
  EXPECT_TRUE(file) << name << ": " << reason;
  return file ? file->Stamp() : FileStamp{};
}

// What may stand at a stale playlist's name between the read that found it
// stale and its removal, and what the removal must then leave.
TEST(StaleRemoval, RemovesOnlyTheFileThatWasRead) {
  struct Case {
    const char* what;
    std::function<void(const TestFolder&)> meanwhile;
    RemoveOutcome outcome;
    // What the name holds afterwards: nothing, the bytes of a file, or
    // another kind of thing.
    enum { Nothing, File, Folder, Link } left;
    std::string bytes;
  };
  const std::string handMade = "#EXTM3U\r\nGone/1.mp3\r\n";
  std::vector<Case> cases = {
      {"unchanged", [](const TestFolder&) {}, RemoveOutcome::Removed, Case::Nothing, ""},
      {"already gone", [](const TestFolder& tree) { fs::remove(tree.Native("x.m3u8")); }, RemoveOutcome::Removed,
       Case::Nothing, ""},
      {"another file renamed over it",
       [&](const TestFolder& tree) {
         tree.File("mine.m3u8", handMade);
         fs::rename(tree.Native("mine.m3u8"), tree.Native("x.m3u8"));
       },
       RemoveOutcome::Changed, Case::File, handMade},
      // The same file, with other bytes and so another size.
      {"rewritten in place", [&](const TestFolder& tree) { tree.File("x.m3u8", handMade); }, RemoveOutcome::Changed,
       Case::File, handMade},
      {"a folder put there",
       [](const TestFolder& tree) {
         fs::remove(tree.Native("x.m3u8"));
         tree.File("x.m3u8/keep.mp3");
       },
       RemoveOutcome::Changed, Case::Folder, ""},
  };
  const auto fileSystem = MakeNativeFileSystem();
  // Wine makes no link a test could put there.
  if (fileSystem->Style() == PathStyle::Posix) {
    cases.push_back({"a link put there",
                     [](const TestFolder& tree) {
                       tree.File("target", "keep");
                       fs::remove(tree.Native("x.m3u8"));
                       fs::create_symlink("target", tree.Native("x.m3u8"));
                     },
                     RemoveOutcome::Changed, Case::Link, ""});
  }
  for (const Case& c : cases) {
    TestFolder tree;
    tree.File("x.m3u8", "Gone/1.mp3\r\n");
    const auto folder = Open(*fileSystem, tree.root());
    const FileStamp stamp = StampOf(*folder, "x.m3u8");
    c.meanwhile(tree);
    std::string reason;
    {
      Removal removal(*folder, fileSystem->ProcessNumber());
      EXPECT_EQ(removal.Remove("x.m3u8", stamp, "Gone/1.mp3\r\n", reason), c.outcome) << c.what << ": " << reason;
    }
    switch (c.left) {
      case Case::Nothing: EXPECT_FALSE(tree.Exists("x.m3u8")) << c.what; break;
      case Case::File: EXPECT_EQ(tree.Read("x.m3u8"), c.bytes) << c.what; break;
      case Case::Folder: EXPECT_TRUE(tree.Exists("x.m3u8/keep.mp3")) << c.what; break;
      case Case::Link: EXPECT_TRUE(fs::is_symlink(tree.Native("x.m3u8"))) << c.what; break;
    }
    EXPECT_EQ(tree.Leftovers(), std::vector<std::string>{}) << c.what;
  }
}

// The real folder, its playlists carrying the marks a Windows file may
// carry, which a Linux disk cannot give them.
class MarkedFolder final : public ForwardingPlaylistFolder {
 public:
  MarkedFolder(std::unique_ptr<PlaylistFolder> real, const FileMarks& marks)
      : ForwardingPlaylistFolder(std::move(real)), marks_(marks) {}
  bool Look(const std::string& name, NameKind& kind, FileMarks& marks, std::string& reason) override {
    const bool looked = ForwardingPlaylistFolder::Look(name, kind, marks, reason);
    if (looked && kind == NameKind::File) marks = marks_;
    return looked;
  }

 private:
  const FileMarks marks_;
};

// What Windows would not let be replaced (a read-only, hidden or system
// file) a removal keeps too, and a dry run says so as the run does.
TEST(StaleRemoval, KeepsAFileItsMarksKeep) {
  struct Case {
    const char* what;
    FileMarks marks;
    RemoveOutcome outcome;
  };
  const Case cases[] = {
      {"unmarked", {}, RemoveOutcome::Removed},
      {"read-only", {true, false, false}, RemoveOutcome::Failed},
      {"hidden", {false, true, false}, RemoveOutcome::Failed},
      {"system", {false, false, true}, RemoveOutcome::Failed},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) {
    for (const bool dryRun : {false, true}) {
      const std::string what = std::string(c.what) + (dryRun ? ", dry run" : "");
      TestFolder tree;
      tree.File("x.m3u8", "Gone/1.mp3\r\n");
      auto marked = std::make_unique<MarkedFolder>(Open(*fileSystem, tree.root()), c.marks);
      std::unique_ptr<PlaylistFolder> folder;
      if (dryRun) {
        folder = std::make_unique<DryRunFolder>(std::move(marked));
      } else {
        folder = std::move(marked);
      }
      const FileStamp stamp = StampOf(*folder, "x.m3u8");
      std::string reason;
      {
        Removal removal(*folder, fileSystem->ProcessNumber());
        EXPECT_EQ(removal.Remove("x.m3u8", stamp, "Gone/1.mp3\r\n", reason), c.outcome) << what << ": " << reason;
      }
      EXPECT_EQ(reason, c.outcome == RemoveOutcome::Failed ? AccessDeniedText() : std::string()) << what;
      EXPECT_EQ(tree.Exists("x.m3u8"), dryRun || c.outcome == RemoveOutcome::Failed) << what;
      EXPECT_EQ(tree.Leftovers(), std::vector<std::string>{}) << what;
    }
  }
}

// The real folder, with another program acting at the instant of a rename
// between it and the removal's own folder: just after the stale playlist
// is moved aside, and just before a file moved aside goes back to `target`,
// by whichever rename.
class RacingFolder final : public ForwardingPlaylistFolder {
 public:
  RacingFolder(std::unique_ptr<PlaylistFolder> real, std::function<void()> movedAside,
               std::function<void(const std::string& target)> goingBack)
      : ForwardingPlaylistFolder(std::move(real)),
        movedAside_(std::move(movedAside)),
        goingBack_(std::move(goingBack)) {}
  std::unique_ptr<PlaylistFolder> MakeFolder(const std::string& name, CreateResult& result,
                                             std::string& reason) override {
    auto real = ForwardingPlaylistFolder::MakeFolder(name, result, reason);
    return real ? std::make_unique<Aside>(*this, std::move(real)) : nullptr;
  }

 private:
  class Aside final : public ForwardingPlaylistFolder {
   public:
    Aside(RacingFolder& owner, std::unique_ptr<PlaylistFolder> real)
        : ForwardingPlaylistFolder(std::move(real)), owner_(owner) {}
    MoveResult MoveHere(const std::string& source, const std::string& name, std::string& reason) override {
      const MoveResult moved = ForwardingPlaylistFolder::MoveHere(source, name, reason);
      if (moved == MoveResult::Moved) owner_.movedAside_();
      return moved;
    }
    MoveResult MoveOutUnlessTaken(const std::string& name, const std::string& target, std::string& reason) override {
      owner_.goingBack_(target);
      return ForwardingPlaylistFolder::MoveOutUnlessTaken(name, target, reason);
    }
    bool MoveIntoPlace(const std::string& name, const std::string& target, std::string& reason) override {
      owner_.goingBack_(target);
      return ForwardingPlaylistFolder::MoveIntoPlace(name, target, reason);
    }

   private:
    RacingFolder& owner_;
  };

  const std::function<void()> movedAside_;
  const std::function<void(const std::string&)> goingBack_;
};

// Every entry of the folder, by name, with its bytes; a folder's bytes are
// "(folder)".
std::map<std::string, std::string> Entries(const TestFolder& tree) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(tree.Native(""))) {
    const std::u8string name = entry.path().filename().u8string();
    const std::string utf8(name.begin(), name.end());
    entries[utf8] = entry.is_directory() ? "(folder)" : tree.Read(utf8);
  }
  return entries;
}

// A file put at a stale playlist's name at the very moment of a rename to
// or from the removal's own folder is never lost: the rename back refuses
// to replace it, and the file moved aside is removed only when it is the
// one read, and otherwise kept beside it.
TEST(StaleRemoval, AFilePutAtTheNameDuringARenameIsKept) {
  const std::string stale = "Gone/1.mp3\r\n";
  const std::string rewritten = "Gone/1.mp3\r\nGone/2.mp3\r\n";
  const std::string handMade = "#EXTM3U\r\n\xE6\x97\xA5\xE6\x9C\xAC/1.mp3\r\n";
  struct Case {
    const char* what;
    bool rewrite;  // the playlist is rewritten in place after it was read
    std::function<void(const TestFolder&)> movedAside;
    std::function<void(const TestFolder&, const std::string& target)> goingBack;
    RemoveOutcome outcome;
    std::string reason;  // for a failure
    std::map<std::string, std::string> left;
  };
  const auto putHandMade = [&](const TestFolder& tree) { tree.File("x.m3u8", handMade); };
  const Case cases[] = {
      {"put there once the stale one is aside",
       false,
       putHandMade,
       [](const TestFolder&, const std::string&) {},
       RemoveOutcome::Removed,
       "",
       {{"x.m3u8", handMade}}},
      {"put there as the changed one goes back",
       true,
       [](const TestFolder&) {},
       [&](const TestFolder& tree, const std::string& target) {
         if (target == "x.m3u8") putHandMade(tree);
       },
       RemoveOutcome::Failed,
       "it changed meanwhile, and another file took its name; kept as \"x.m3u8.kept\"",
       {{"x.m3u8", handMade}, {"x.m3u8.kept", rewritten}}},
      {"put there and at the name to keep it by",
       true,
       [](const TestFolder&) {},
       [&](const TestFolder& tree, const std::string& target) {
         if (target != "x.m3u8") return;
         putHandMade(tree);
         tree.File("x.m3u8.kept", "mine");
       },
       RemoveOutcome::Failed,
       "it changed meanwhile, and another file took its name; kept as \"x.m3u8.kept-2\"",
       {{"x.m3u8", handMade}, {"x.m3u8.kept", "mine"}, {"x.m3u8.kept-2", rewritten}}},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) {
    TestFolder tree;
    tree.File("x.m3u8", stale);
    RacingFolder folder(
        Open(*fileSystem, tree.root()), [&] { c.movedAside(tree); },
        [&](const std::string& target) { c.goingBack(tree, target); });
    const FileStamp stamp = StampOf(folder, "x.m3u8");
    if (c.rewrite) tree.File("x.m3u8", rewritten);
    std::string reason;
    {
      Removal removal(folder, fileSystem->ProcessNumber());
      EXPECT_EQ(removal.Remove("x.m3u8", stamp, stale, reason), c.outcome) << c.what << ": " << reason;
    }
    if (c.outcome == RemoveOutcome::Failed) {
      EXPECT_EQ(reason, c.reason) << c.what;
    }
    EXPECT_EQ(Entries(tree), c.left) << c.what;
  }
}

// The real disk, but it remembers every path it was asked about below an
// open root.
class RecordingFileSystem final : public ForwardingFileSystem {
 public:
  std::unique_ptr<PlaylistFolder> OpenPlaylistFolder(const std::string& folder, std::string& reason) override {
    auto real = ForwardingFileSystem::OpenPlaylistFolder(folder, reason);
    return real ? std::make_unique<Recording>(*this, std::move(real)) : nullptr;
  }
  std::vector<std::string> asked;

 private:
  class Recording final : public ForwardingPlaylistFolder {
   public:
    Recording(RecordingFileSystem& owner, std::unique_ptr<PlaylistFolder> real)
        : ForwardingPlaylistFolder(std::move(real)), owner_(owner) {}
    bool Exists(const std::string& path) const override {
      owner_.asked.push_back(path);
      return ForwardingPlaylistFolder::Exists(path);
    }

   private:
    RecordingFileSystem& owner_;
  };
};

// Every line of a playlist of ours leads below the root, in the layout of
// either program. A line that could lead anywhere else, even to nothing,
// makes the file someone else's: it is kept, and what the line names is
// never looked for.
TEST(StaleRemoval, ALineThatCouldLeadOutOfTheRootKeepsItsPlaylist) {
  const char* const lines[] = {
      "C:\\Music\\x.mp3", "\\\\server\\share\\x.mp3", "\\Music\\x.mp3", "..\\Other\\x.mp3", "/nowhere/Music/x.mp3",
      "/Music/x.mp3",     "../Other/x.mp3",           "Gone/../x.mp3",  "./x.mp3",          "Gone\\.\\x.mp3",
      "Gone//x.mp3",
  };
  for (const char* line : lines) {
    RecordingFileSystem fileSystem;
    TestFolder parent;
    // What the lines name outside the root is missing, so the file would
    // pass for stale if those lines counted.
    parent.File("Other/keep.txt");
    parent.File("Music/Live/1.mp3");
    const std::string theirs = "Gone/1.mp3\r\n" + std::string(line) + "\r\n";
    parent.File("Music/Theirs.m3u8", theirs);
    parent.File("Music/Stale.m3u8", "\xEF\xBB\xBFGone/1.mp3\r\nGone\\2.mp3\r\n./#3.mp3\r\n.\\#4.mp3\r\n");
    const std::string root = parent.root() + "Music" + parent.root().back();
    const auto folder = Open(fileSystem, root);
    std::vector<std::string> removed, other;
    PruneStalePlaylists(fileSystem, *folder, root, {}, {},
                        {[&](const std::string& name) { removed.push_back(name); },
                         [&](const std::string& message) { other.push_back(message); },
                         [&](const std::string& message) { other.push_back(message); }});
    EXPECT_EQ(removed, std::vector<std::string>{"Stale.m3u8"}) << line;
    EXPECT_EQ(other, std::vector<std::string>{}) << line;
    EXPECT_EQ(parent.Exists("Music/Theirs.m3u8") ? parent.Read("Music/Theirs.m3u8") : "(removed)", theirs) << line;
    EXPECT_EQ(parent.Leftovers("Music"), std::vector<std::string>{}) << line;
    for (const std::string& asked : fileSystem.asked) {
      // "./#3.mp3" is read as the path it stands for; ".\\#4.mp3" is one name
      // to Linux, and the Windows program's way to "#4.mp3".
      EXPECT_TRUE(asked.starts_with("Gone/") || asked.starts_with("Gone\\") || asked == "#3.mp3" ||
                  asked == ".\\#4.mp3" || asked == "./#4.mp3" || asked == "#4.mp3")
          << line << ": looked for " << asked;
    }
  }
}

// The removal's own folder is made only when a playlist is stale, and goes
// with the removal.
TEST(StaleRemoval, APruneWithNothingStaleMakesNothing) {
  TestFolder tree;
  tree.File("Album/1.mp3");
  tree.File("Album.m3u8", "Album/1.mp3\r\n");
  const auto fileSystem = MakeNativeFileSystem();
  const auto folder = Open(*fileSystem, tree.root());
  std::vector<std::string> said;
  const auto say = [&](const std::string& text) { said.push_back(text); };
  PruneStalePlaylists(*fileSystem, *folder, tree.root(), {}, {}, {say, say, say});
  EXPECT_EQ(said, std::vector<std::string>{});
  EXPECT_EQ(tree.Read("Album.m3u8"), "Album/1.mp3\r\n");
  EXPECT_EQ(tree.Leftovers(), std::vector<std::string>{});
}

// Whatever form either program wrote a root's playlists in (either
// separator, the mark, the header, either extension), in the root or in a
// folder of playlists, a prune there takes them for ours: gone with their
// tracks, kept while one is there.
TEST(StaleRemoval, EveryFormOfOurPlaylistsIsPrunedWithItsTracks) {
  const auto fileSystem = MakeNativeFileSystem();
  for (const bool into : {false, true}) {
    TestFolder parent;
    parent.File("Music/Live/1.mp3");
    parent.File("Music/#Live/1.mp3");
    parent.File("Lists/keep.txt");
    const char separator = parent.root().back();
    const std::string root = parent.root() + "Music" + separator;
    const std::string lists = into ? parent.root() + "Lists" + separator : root;
    const std::string toRoot = into ? "../Music/" : "";
    std::vector<std::string> gone, kept;
    int n = 0;
    for (const char written : {'/', '\\'}) {
      for (const bool mark : {false, true}) {
        for (const bool header : {false, true}) {
          for (const std::string_view extension : {kM3u8Extension, kM3uExtension}) {
            PlaylistFormat form;
            form.separator = written;
            form.byteOrderMark = mark;
            form.header = header ? std::string(kExtendedHeader) : std::string();
            form.toRoot = toRoot;
            std::string stale, live;
            form.Begin(stale);
            form.AppendLine(stale, "Gone/", "1.mp3");
            form.AppendLine(stale, "#Gone/", "2.mp3");
            form.Begin(live);
            form.AppendLine(live, "Gone/", "1.mp3");
            form.AppendLine(live, "#Live/", "1.mp3");
            const std::string number = std::to_string(++n);
            gone.push_back("Gone " + number + std::string(extension));
            kept.push_back("Live " + number + std::string(extension));
            parent.File((into ? "Lists/" : "Music/") + gone.back(), stale);
            parent.File((into ? "Lists/" : "Music/") + kept.back(), live);
          }
        }
      }
    }
    const auto folder = Open(*fileSystem, lists);
    const auto rootFolder = into ? Open(*fileSystem, root) : nullptr;
    PlaylistFormat format = PlaylistFormat::Native(fileSystem->Style(), false);
    format.toRoot = toRoot;
    std::vector<std::string> removed, other;
    PruneStalePlaylists(*fileSystem, PrunePlace{folder.get(), lists, into ? rootFolder.get() : folder.get(), format},
                        {}, {},
                        {[&](const std::string& name) { removed.push_back(name); },
                         [&](const std::string& message) { other.push_back(message); },
                         [&](const std::string& message) { other.push_back(message); }});
    std::sort(removed.begin(), removed.end());
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(removed, gone) << (into ? "into a folder" : "in the root");
    EXPECT_EQ(other, std::vector<std::string>{});
    for (const std::string& name : kept) EXPECT_TRUE(parent.Exists((into ? "Lists/" : "Music/") + name)) << name;
  }
}

}  // namespace
}  // namespace rivulist
