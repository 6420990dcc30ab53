// The record a dry run writes into instead of the disk: what it answers
// after each change the run makes, how it matches names, and that the disk
// never sees any of it.
#include "playlist/DryRunFolder.h"

#include "playlist/FileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "playlist/LowerUtf8.h"
#include "playlist/Removal.h"
#include "playlist/Replacement.h"
#include "tests/ForwardingFileSystem.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::ForwardingPlaylistFolder;
using testing::TempFolder;

// Everything below `folder`, by its path: a file's bytes, a link's target,
// or "<folder>".
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      contents[path] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      contents[path] = "<folder>";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      contents[path] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
  }
  return contents;
}

std::unique_ptr<PlaylistFolder> Open(const TempFolder& tree) {
  std::string reason;
  auto folder = MakeNativeFileSystem()->OpenPlaylistFolder(tree.root(), reason);
  EXPECT_TRUE(folder) << reason;
  return folder;
}

// The real disk, its folder taking names equal but for case as one name, as
// FAT, exFAT and Windows do: a look finds the name in whatever case it is
// listed in.
class CaseIgnoringFolder final : public ForwardingPlaylistFolder {
 public:
  CaseIgnoringFolder(std::unique_ptr<PlaylistFolder> real, fs::path path)
      : ForwardingPlaylistFolder(std::move(real)), path_(std::move(path)) {}
  bool ListedNamesAreExact() const override { return false; }
  bool NamesIgnoreCase() override { return true; }
  bool Look(const std::string& name, NameKind& kind, FileMarks& marks, std::string& reason) override {
    return ForwardingPlaylistFolder::Look(Spelled(name), kind, marks, reason);
  }
  std::unique_ptr<FileToRead> OpenToRead(const std::string& name, NameKind& kind, std::string& reason) override {
    return ForwardingPlaylistFolder::OpenToRead(Spelled(name), kind, reason);
  }

 private:
  std::string Spelled(const std::string& name) const {
    for (const auto& entry : fs::directory_iterator(path_)) {
      const std::string listed = entry.path().filename().string();
      if (LowerUtf8(listed) == LowerUtf8(name)) return listed;
    }
    return name;
  }
  const fs::path path_;
};

// What a look and a read at `name` should find: a file's bytes, or nothing.
struct Seen {
  std::string name;
  NameKind kind;
  std::string bytes;  // a file's
};

void ExpectRead(const std::unique_ptr<FileToRead>& file, NameKind kind, const std::string& reason, const Seen& seen) {
  if (seen.kind != NameKind::File) {
    EXPECT_FALSE(file);
    EXPECT_EQ(kind, seen.kind);
    return;
  }
  ASSERT_TRUE(file) << reason;
  EXPECT_EQ(file->Stamp().size, seen.bytes.size());
  EXPECT_TRUE(HoldsExactly(*file, seen.bytes));
  // As many bytes, one of them another: no size alone answers.
  std::string other = seen.bytes;
  if (!other.empty()) other.back() ^= 1;
  EXPECT_FALSE(HoldsExactly(*file, other));
}

void ExpectSeen(PlaylistFolder& folder, const Seen& seen) {
  SCOPED_TRACE(seen.name);
  NameKind kind = NameKind::NotAFile;
  std::string reason;
  FileMarks marks;
  ASSERT_TRUE(folder.Look(seen.name, kind, marks, reason)) << reason;
  EXPECT_EQ(kind, seen.kind);
  kind = NameKind::File;
  const std::unique_ptr<FileToRead> file = folder.OpenToRead(seen.name, kind, reason);
  ExpectRead(file, kind, reason, seen);
}

// The same of a name in the run's own folder, which only opens.
void ExpectSeenIn(PlaylistFolder& run, const Seen& seen) {
  SCOPED_TRACE(seen.name);
  NameKind kind = NameKind::File;
  std::string reason;
  std::unique_ptr<FileToRead> file = run.OpenToRead(seen.name, kind, reason);
  ExpectRead(file, kind, reason, seen);
}

// A temporary file of the run's, as the replacement stages one.
bool Stage(PlaylistFolder& run, const std::string& name, std::string_view bytes) {
  CreateResult result = CreateResult::Failed;
  std::string reason;
  const std::unique_ptr<FileToWrite> file = run.MakeFile(name, true, result, reason);
  EXPECT_EQ(result, CreateResult::Created) << name;
  return file && file->Write(bytes, reason) && file->Close(reason);
}

// A playlist staged and moved into place.
void Put(PlaylistFolder& run, const std::string& name, std::string_view bytes) {
  static int next = 0;
  const std::string temporary = "put-" + std::to_string(next++) + ".tmp";
  std::string reason;
  ASSERT_TRUE(Stage(run, temporary, bytes));
  ASSERT_TRUE(run.MoveIntoPlace(temporary, name, reason)) << reason;
}

MoveResult MoveHere(PlaylistFolder& run, const std::string& source, const std::string& name) {
  std::string reason;
  return run.MoveHere(source, name, reason);
}

MoveResult MoveOut(PlaylistFolder& run, const std::string& name, const std::string& target) {
  std::string reason;
  return run.MoveOutUnlessTaken(name, target, reason);
}

bool Remove(PlaylistFolder& run, const std::string& name) {
  std::string reason;
  return run.Remove(name, reason);
}

TEST(DryRunFolder, RecordsEveryChangeAndAnswersLaterLooksAndReadsFromIt) {
  struct Case {
    const char* what;
    std::function<void(PlaylistFolder&)> act;
    std::vector<Seen> then;
  };
  const Case cases[] = {
      {"nothing done: the disk answers",
       [](PlaylistFolder&) {},
       {{"Old.m3u8", NameKind::File, "old\r\n"},
        {"日本.m3u8", NameKind::File, "jp\r\n"},
        {"Album.m3u8", NameKind::NotAFile, ""},
        {"Gone.m3u8", NameKind::Absent, ""}}},
      {"a new playlist put in place",
       [](PlaylistFolder& run) { Put(run, "New.m3u8", "new\r\n"); },
       {{"New.m3u8", NameKind::File, "new\r\n"}, {"Old.m3u8", NameKind::File, "old\r\n"}}},
      {"an old one replaced",
       [](PlaylistFolder& run) { Put(run, "Old.m3u8", "newer\r\n"); },
       {{"Old.m3u8", NameKind::File, "newer\r\n"}, {"日本.m3u8", NameKind::File, "jp\r\n"}}},
      {"replaced twice: the last counts",
       [](PlaylistFolder& run) {
         Put(run, "日本.m3u8", "first\r\n");
         Put(run, "日本.m3u8", "second\r\n");
       },
       {{"日本.m3u8", NameKind::File, "second\r\n"}}},
      {"removed",
       [](PlaylistFolder& run) {
         ASSERT_EQ(MoveHere(run, "Old.m3u8", "0.pruned"), MoveResult::Moved);
         // Moved aside only in the record: it is read where the disk holds it.
         ExpectSeenIn(run, {"0.pruned", NameKind::File, "old\r\n"});
         EXPECT_TRUE(Remove(run, "0.pruned"));
         ExpectSeenIn(run, {"0.pruned", NameKind::Absent, ""});
       },
       {{"Old.m3u8", NameKind::Absent, ""}, {"Keep.m3u8", NameKind::File, "keep\r\n"}}},
      {"removed, then written again",
       [](PlaylistFolder& run) {
         ASSERT_EQ(MoveHere(run, "Old.m3u8", "0.pruned"), MoveResult::Moved);
         EXPECT_TRUE(Remove(run, "0.pruned"));
         Put(run, "Old.m3u8", "again\r\n");
       },
       {{"Old.m3u8", NameKind::File, "again\r\n"}}},
      {"moved aside and back, as a file changed meanwhile is",
       [](PlaylistFolder& run) {
         ASSERT_EQ(MoveHere(run, "Old.m3u8", "0.pruned"), MoveResult::Moved);
         EXPECT_EQ(MoveOut(run, "0.pruned", "Old.m3u8"), MoveResult::Moved);
         ExpectSeenIn(run, {"0.pruned", NameKind::Absent, ""});
       },
       {{"Old.m3u8", NameKind::File, "old\r\n"}}},
      {"moved back where another file took the name",
       [](PlaylistFolder& run) {
         ASSERT_EQ(MoveHere(run, "Old.m3u8", "0.pruned"), MoveResult::Moved);
         Put(run, "Old.m3u8", "since\r\n");
         EXPECT_EQ(MoveOut(run, "0.pruned", "Old.m3u8"), MoveResult::Taken);
         EXPECT_EQ(MoveOut(run, "0.pruned", "Keep.m3u8"), MoveResult::Taken);
         ExpectSeenIn(run, {"0.pruned", NameKind::File, "old\r\n"});
         EXPECT_TRUE(Remove(run, "0.pruned"));
       },
       {{"Old.m3u8", NameKind::File, "since\r\n"}, {"Keep.m3u8", NameKind::File, "keep\r\n"}}},
      {"a file of the run's moved out to a free name",
       [](PlaylistFolder& run) {
         ASSERT_TRUE(Stage(run, "0.tmp", "out\r\n"));
         EXPECT_EQ(MoveOut(run, "0.tmp", "New.m3u8"), MoveResult::Moved);
       },
       {{"New.m3u8", NameKind::File, "out\r\n"}}},
      {"nothing there to move",
       [](PlaylistFolder& run) { EXPECT_EQ(MoveHere(run, "Gone.m3u8", "0.pruned"), MoveResult::Absent); },
       {{"Gone.m3u8", NameKind::Absent, ""}}},
      {"a temporary file removed is never put in place",
       [](PlaylistFolder& run) {
         ASSERT_TRUE(Stage(run, "0.tmp", "x\r\n"));
         EXPECT_TRUE(Remove(run, "0.tmp"));
         std::string reason;
         EXPECT_FALSE(run.MoveIntoPlace("0.tmp", "New.m3u8", reason));
       },
       {{"New.m3u8", NameKind::Absent, ""}}},
      {"a temporary file is made once and goes with its move",
       [](PlaylistFolder& run) {
         ASSERT_TRUE(Stage(run, "0.tmp", "x\r\n"));
         CreateResult result = CreateResult::Created;
         std::string reason;
         EXPECT_FALSE(run.MakeFile("0.tmp", true, result, reason));
         EXPECT_EQ(result, CreateResult::Exists);
         ExpectSeenIn(run, {"0.tmp", NameKind::File, "x\r\n"});
         EXPECT_TRUE(run.MoveIntoPlace("0.tmp", "New.m3u8", reason)) << reason;
         ExpectSeenIn(run, {"0.tmp", NameKind::Absent, ""});
         EXPECT_FALSE(run.MoveIntoPlace("0.tmp", "Old.m3u8", reason));
       },
       {{"New.m3u8", NameKind::File, "x\r\n"}, {"Old.m3u8", NameKind::File, "old\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tree;
    tree.File("Old.m3u8", "old\r\n");
    tree.File("Keep.m3u8", "keep\r\n");
    tree.File("日本.m3u8", "jp\r\n");
    tree.File("Album.m3u8/1.mp3", "track");
    const auto before = Contents(tree.path());
    DryRunFolder dry(Open(tree));
    CreateResult result = CreateResult::Failed;
    std::string reason;
    std::unique_ptr<PlaylistFolder> run = dry.MakeFolder(".rivulist-1-0", result, reason);
    ASSERT_EQ(result, CreateResult::Created) << reason;
    ASSERT_TRUE(run);
    c.act(*run);
    for (const Seen& seen : c.then) ExpectSeen(dry, seen);
    EXPECT_EQ(Contents(tree.path()), before);
    run.reset();
    EXPECT_EQ(Contents(tree.path()), before);
  }
}

// Names equal but for case are one name in the record where the folder
// ignores case, the run's own folder's included, and two names where it
// keeps case.
TEST(DryRunFolder, MatchesNamesAsTheFolderMatchesThem) {
  struct Case {
    const char* what;
    std::function<void(PlaylistFolder&)> act;
    Seen ignoringCase, keepingCase;
  };
  const Case cases[] = {
      {"put in place in one case, looked for in another",
       [](PlaylistFolder& run) { Put(run, "New.m3u8", "new\r\n"); },
       {"NEW.M3U8", NameKind::File, "new\r\n"},
       {"NEW.M3U8", NameKind::Absent, ""}},
      {"an accented capital",
       [](PlaylistFolder& run) { Put(run, "Éa.m3u8", "new\r\n"); },
       {"éA.m3u8", NameKind::File, "new\r\n"},
       {"éA.m3u8", NameKind::Absent, ""}},
      {"replaced by another case of its name",
       [](PlaylistFolder& run) { Put(run, "OLD.M3U8", "newer\r\n"); },
       {"Old.m3u8", NameKind::File, "newer\r\n"},
       {"Old.m3u8", NameKind::File, "old\r\n"}},
      {"removed by another case of its name",
       [](PlaylistFolder& run) {
         if (MoveHere(run, "OLD.m3u8", "0.pruned") == MoveResult::Moved) {
           EXPECT_TRUE(Remove(run, "0.pruned"));
         }
       },
       {"Old.m3u8", NameKind::Absent, ""},
       {"Old.m3u8", NameKind::File, "old\r\n"}},
      {"removed, then looked for in another case",
       [](PlaylistFolder& run) {
         ASSERT_EQ(MoveHere(run, "Old.m3u8", "0.pruned"), MoveResult::Moved);
         EXPECT_TRUE(Remove(run, "0.pruned"));
       },
       {"OLD.M3U8", NameKind::Absent, ""},
       {"OLD.M3U8", NameKind::Absent, ""}},
      {"a temporary file opened in another case",
       [](PlaylistFolder& run) { ASSERT_TRUE(Stage(run, "case-0.tmp", "x\r\n")); },
       {"CASE-0.TMP", NameKind::File, "x\r\n"},
       {"CASE-0.TMP", NameKind::Absent, ""}},
  };
  for (const bool ignoring : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (ignoring ? ", ignoring case" : ", keeping case"));
      TempFolder tree;
      tree.File("Old.m3u8", "old\r\n");
      const auto before = Contents(tree.path());
      std::unique_ptr<PlaylistFolder> folder = Open(tree);
      if (ignoring) folder = std::make_unique<CaseIgnoringFolder>(std::move(folder), tree.path());
      DryRunFolder dry(std::move(folder));
      EXPECT_EQ(dry.NamesIgnoreCase(), ignoring);
      CreateResult result = CreateResult::Failed;
      std::string reason;
      std::unique_ptr<PlaylistFolder> run = dry.MakeFolder(".rivulist-1-0", result, reason);
      ASSERT_TRUE(run) << reason;
      c.act(*run);
      const Seen& seen = ignoring ? c.ignoringCase : c.keepingCase;
      if (std::string(c.what).starts_with("a temporary file")) {
        ExpectSeenIn(*run, seen);
      } else {
        ExpectSeen(dry, seen);
      }
      run.reset();
      EXPECT_EQ(Contents(tree.path()), before);
      // The run's own question, by a file made and opened in another case,
      // gets the folder's answer, and the disk sees no file of it.
      Replacement replacement(&dry, 1);
      EXPECT_EQ(replacement.IgnoresCase(), ignoring);
      EXPECT_EQ(Contents(tree.path()), before);
    }
  }
}

// The real disk, but what it tells of making folders, of case and of
// replacing a file is the test's: a read-only mount, a stick, a file the
// user may not change, which a test run as root cannot make.
class Answering final : public ForwardingPlaylistFolder {
 public:
  Answering(std::unique_ptr<PlaylistFolder> real, bool mayMake, bool ignoresCase, int& askedCase)
      : ForwardingPlaylistFolder(std::move(real)),
        mayMake_(mayMake),
        ignoresCase_(ignoresCase),
        askedCase_(askedCase) {}
  bool MayMakeFolder(std::string& reason) override {
    if (!mayMake_) reason = "Read-only file system";
    return mayMake_;
  }
  std::unique_ptr<PlaylistFolder> MakeFolder(const std::string&, CreateResult& result, std::string& reason) override {
    ADD_FAILURE() << "a dry run made a folder";
    result = CreateResult::Failed;
    reason = "made";
    return nullptr;
  }
  bool NamesIgnoreCase() override {
    ++askedCase_;
    return ignoresCase_;
  }
  bool MayReplace(const std::string&, const FileToRead&, std::string& reason) override {
    reason = "Operation not permitted";
    return false;
  }

 private:
  const bool mayMake_, ignoresCase_;
  int& askedCase_;
};

TEST(DryRunFolder, TellsWhatTheFolderBelowTellsAndFailsWhereTheRunWould) {
  struct Case {
    bool mayMake, ignoresCase;
  };
  const Case cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mayMake ? "may make" : "read-only") + (c.ignoresCase ? ", ignoring case" : ""));
    TempFolder tree;
    tree.File("Old.m3u8", "old\r\n");
    const auto before = Contents(tree.path());
    int askedCase = 0;
    DryRunFolder dry(std::make_unique<Answering>(Open(tree), c.mayMake, c.ignoresCase, askedCase));
    // Asked once: its answer matches names from the first change on.
    EXPECT_EQ(dry.NamesIgnoreCase(), c.ignoresCase);
    EXPECT_EQ(dry.NamesIgnoreCase(), c.ignoresCase);
    EXPECT_EQ(askedCase, 1);
    std::string reason;
    EXPECT_EQ(dry.MayMakeFolder(reason), c.mayMake);
    EXPECT_EQ(reason, c.mayMake ? "" : "Read-only file system");
    reason.clear();
    CreateResult result = CreateResult::Exists;
    EXPECT_EQ(dry.MakeFolder(".rivulist-1-0", result, reason) != nullptr, c.mayMake);
    EXPECT_EQ(result, c.mayMake ? CreateResult::Created : CreateResult::Failed);
    EXPECT_EQ(reason, c.mayMake ? "" : "Read-only file system");

    // The run's own steps: where the run could not make its staging
    // folder, the dry run fails at the same playlist, for the same reason.
    Replacement replacement(&dry, 1);
    StagedPlaylist added = replacement.Stage("New.m3u8", "new\r\n", NameSeen::Unknown);
    EXPECT_EQ(added.outcome(), c.mayMake ? WriteOutcome::Created : WriteOutcome::CannotCreate);
    EXPECT_EQ(added.reason(), c.mayMake ? "" : "Read-only file system");
    added.PutInPlace();
    // A file on the disk the user may not change is refused as the folder
    // refuses it; one the run made it may change again.
    const StagedPlaylist refused = replacement.Stage("Old.m3u8", "newer\r\n", NameSeen::Unknown);
    EXPECT_EQ(refused.outcome(), WriteOutcome::CannotCreate);
    EXPECT_EQ(refused.reason(), "Operation not permitted");
    if (c.mayMake) {
      NameKind kind = NameKind::Absent;
      const std::unique_ptr<FileToRead> made = dry.OpenToRead("New.m3u8", kind, reason);
      ASSERT_TRUE(made);
      EXPECT_TRUE(dry.MayReplace("New.m3u8", *made, reason));
      EXPECT_EQ(replacement.Stage("New.m3u8", "other\r\n", NameSeen::Unknown).outcome(), WriteOutcome::Replaced);
    }
    EXPECT_EQ(Contents(tree.path()), before);
  }
}

// A folder still to make holds nothing, whatever the folder above holds;
// the folder above tells whether it can be made and how it will match.
TEST(FolderToBeMade, SaysEveryNameIsAbsentAndAsksTheFolderAbove) {
  struct Case {
    const char* what;
    bool above, mayMake, ignoresCase;
  };
  const Case cases[] = {
      {"nothing above that is there", false, true, false},
      {"above, may make", true, true, false},
      {"above, ignoring case", true, true, true},
      {"above, read-only", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tree;
    tree.File("Old.m3u8", "old\r\n");
    tree.File("Album.m3u8/1.mp3", "track");
    const auto before = Contents(tree.path());
    int askedCase = 0;
    std::unique_ptr<PlaylistFolder> above;
    if (c.above) above = std::make_unique<Answering>(Open(tree), c.mayMake, c.ignoresCase, askedCase);
    const std::size_t longest = above ? above->LongestName() : 0;
    std::unique_ptr<PlaylistFolder> empty = FolderToBeMade(std::move(above));
    for (const char* name : {"Old.m3u8", "OLD.M3U8", "Album.m3u8", "Gone.m3u8"}) {
      ExpectSeen(*empty, {name, NameKind::Absent, ""});
    }
    EXPECT_TRUE(empty->ListedNamesAreExact());
    EXPECT_EQ(empty->LongestName(), longest);
    std::string reason;
    EXPECT_EQ(empty->MayMakeFolder(reason), c.mayMake);
    EXPECT_EQ(reason, c.mayMake ? "" : "Read-only file system");
    EXPECT_EQ(empty->NamesIgnoreCase(), c.ignoresCase);

    // The dry run in front of it: every playlist new, even one with the
    // very bytes the folder above holds by that name, then unchanged.
    DryRunFolder dry(std::move(empty));
    Replacement replacement(&dry, 1);
    StagedPlaylist staged = replacement.Stage("Old.m3u8", "old\r\n", NameSeen::Unknown);
    EXPECT_EQ(staged.outcome(), c.mayMake ? WriteOutcome::Created : WriteOutcome::CannotCreate);
    staged.PutInPlace();
    if (c.mayMake) {
      EXPECT_EQ(replacement.Stage("Old.m3u8", "old\r\n", NameSeen::Unknown).outcome(), WriteOutcome::Unchanged);
      EXPECT_EQ(replacement.Stage("OLD.M3U8", "old\r\n", NameSeen::Unknown).outcome(),
                c.ignoresCase ? WriteOutcome::Unchanged : WriteOutcome::Created);
    }
    EXPECT_EQ(Contents(tree.path()), before);
  }
}

// The run's own policies through a dry run: each sees what the steps
// before it did, as on the disk of a real run, while the disk stays as it was.
TEST(DryRunFolder, TheRunsStepsSeeWhatTheyDidWhileTheDiskStaysAsItWas) {
  TempFolder tree;
  tree.File("Old.m3u8", "old\r\n");
  tree.File("Keep.m3u8", "keep\r\n");
  tree.File("日本.m3u8", "jp\r\n");
  tree.File("Album/1.mp3", "track");
  const auto before = Contents(tree.path());
  const auto fileSystem = MakeNativeFileSystem();
  {
    DryRunFolder dry(Open(tree));
    Replacement replacement(&dry, fileSystem->ProcessNumber());
    struct Step {
      std::string name, bytes;
      WriteOutcome outcome;
      bool putInPlace;
    };
    const Step steps[] = {
        {"New.m3u8", "a\r\n", WriteOutcome::Created, true},
        {"New.m3u8", "a\r\n", WriteOutcome::Unchanged, false},
        {"New.m3u8", "b\r\n", WriteOutcome::Replaced, true},
        {"New.m3u8", "b\r\n", WriteOutcome::Unchanged, false},
        {"Old.m3u8", "old\r\n", WriteOutcome::Unchanged, false},
        // Staged and dropped, as a stopped run drops it: nothing changes.
        {"Old.m3u8", "other\r\n", WriteOutcome::Replaced, false},
        {"Old.m3u8", "old\r\n", WriteOutcome::Unchanged, false},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name + " " + step.bytes);
      StagedPlaylist staged = replacement.Stage(step.name, step.bytes, NameSeen::Unknown);
      EXPECT_EQ(staged.outcome(), step.outcome) << staged.reason();
      if (step.putInPlace) staged.PutInPlace();
      EXPECT_EQ(staged.outcome(), step.outcome) << staged.reason();
    }

    Removal removal(dry, fileSystem->ProcessNumber());
    const auto stampOf = [&dry](const std::string& name) {
      NameKind kind = NameKind::Absent;
      std::string reason;
      const std::unique_ptr<FileToRead> file = dry.OpenToRead(name, kind, reason);
      return file ? file->Stamp() : FileStamp{};
    };
    std::string reason;
    EXPECT_EQ(removal.Remove("Keep.m3u8", stampOf("Keep.m3u8"), "keep\r\n", reason), RemoveOutcome::Removed) << reason;
    ExpectSeen(dry, {"Keep.m3u8", NameKind::Absent, ""});
    // Gone in the run's eyes: its name is free for a new playlist.
    EXPECT_EQ(replacement.Stage("Keep.m3u8", "keep\r\n", NameSeen::Unknown).outcome(), WriteOutcome::Created);
    // Already gone counts as removed.
    EXPECT_EQ(removal.Remove("Keep.m3u8", {}, "", reason), RemoveOutcome::Removed) << reason;
    // Not the file that was read: moved back, and still there.
    FileStamp other = stampOf("日本.m3u8");
    ++other.node;
    EXPECT_EQ(removal.Remove("日本.m3u8", other, "jp\r\n", reason), RemoveOutcome::Changed) << reason;
    ExpectSeen(dry, {"日本.m3u8", NameKind::File, "jp\r\n"});
    ExpectSeen(dry, {"New.m3u8", NameKind::File, "b\r\n"});
    EXPECT_EQ(Contents(tree.path()), before);
  }
  EXPECT_EQ(Contents(tree.path()), before);
}

}  // namespace
}  // namespace rivulist
