#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "playlist/Run.h"
#include "tests/TempFolder.h"
#include "tests/WatchHarness.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Hears what an action says, which playlists it writes and which it removes.
class Hearing final : public BuildObserver {
 public:
  void PlaylistDone(const std::string& label, const std::string&, WriteOutcome outcome, const std::string&) override {
    if (outcome != WriteOutcome::Unchanged) written.push_back(label);
  }
  void PlaylistRemoved(const std::string& name) override { removed.push_back(name); }
  void Said(const std::string& message) override { said.push_back(message); }
  std::vector<std::string> written, removed, said;
};

// The options of a run of one line form, its folders named below `top`.
struct Form {
  const char* what;
  std::string into, relativeTo;
  bool absolute = false, uri = false, gather = false;
};

RunOptions OptionsOf(const Form& form, const TempFolder& top) {
  RunOptions options;
  options.settings.byteOrderMark = false;
  if (!form.into.empty()) options.into = top.root() + form.into;
  if (!form.relativeTo.empty()) options.settings.relativeTo = top.root() + form.relativeTo;
  options.settings.absoluteLines = form.absolute;
  options.settings.uriLines = form.uri;
  options.settings.includeSubfolders = form.gather;
  return options;
}

// Each playlist lies where it lies without the option; only the way its
// lines take to the root changes: from the folder asked for, resolved as a
// player following the links finds it, or from the root's full path.
TEST(LineForms, LinesLeadFromTheFolderAskedForWhereverThePlaylistsLie) {
  TempFolder top;
  top.File("Music/#1 Hits/intro #0.mp3");
  top.File("Music/top.mp3");
  top.Folder("Server/Other");
  fs::create_symlink(top.path() / "Server", top.path() / "linked");
  fs::create_symlink(top.path() / "Music", top.path() / "MusicLink");
  // A player reads the lines from the folders themselves, so the root's
  // way is its resolved one: the temporary folder may lie behind a link.
  const std::string full = fs::canonical(top.path()).string() + "/";
  struct Case {
    Form form;
    std::string root;
    std::string hits, music;  // the two playlists' bytes, where they lie
  };
  const Case cases[] = {
      {{"from the folder above, in the root", "", "."}, "Music", "Music/#1 Hits/intro #0.mp3\r\n", "Music/top.mp3\r\n"},
      {{"from the root, into another folder", "Lists", "Music"}, "Music", "./#1 Hits/intro #0.mp3\r\n", "top.mp3\r\n"},
      {{"from a folder beside, through a link", "Lists", "linked/Other"},
       "MusicLink",
       "../../Music/#1 Hits/intro #0.mp3\r\n",
       "../../Music/top.mp3\r\n"},
      {{"from a folder below the root", "", "Music/#1 Hits"}, "Music", "../#1 Hits/intro #0.mp3\r\n", "../top.mp3\r\n"},
      {{"full paths, in the root", "", "", true},
       "MusicLink",
       full + "Music/#1 Hits/intro #0.mp3\r\n",
       full + "Music/top.mp3\r\n"},
      {{"full paths, into another folder", "Lists", "", true},
       "Music",
       full + "Music/#1 Hits/intro #0.mp3\r\n",
       full + "Music/top.mp3\r\n"},
      {{"URIs from the server's music folder", "Lists", "Music", false, true},
       "Music",
       "%231%20Hits/intro%20%230.mp3\r\n",
       "top.mp3\r\n"},
      {{"gathering subfolders, from the folder above", "Lists", ".", false, false, true},
       "Music",
       "Music/#1 Hits/intro #0.mp3\r\n",
       "Music/top.mp3\r\nMusic/#1 Hits/intro #0.mp3\r\n"},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form.what);
    Hearing hearing;
    const RunOutcome outcome = RunAction(*fileSystem, {top.root() + c.root}, OptionsOf(c.form, top), &hearing);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(hearing.said, std::vector<std::string>{});
    const std::string lists = c.form.into.empty() ? "Music/" : c.form.into + "/";
    EXPECT_EQ(top.Read(lists + "#1 Hits.m3u8"), c.hits);
    // The root's playlist is named after the root as given.
    EXPECT_EQ(top.Read(lists + c.root + ".m3u8"), c.music);
    fs::remove_all(top.path() / "Lists");
    for (const char* const name : {"#1 Hits", "Music", "MusicLink"})
      fs::remove(top.path() / "Music" / (std::string(name) + ".m3u8"));
  }

  // Full paths as URIs: the path a Linux player reads is a reference as it
  // is, encoded alike.
  Form uris{"full paths as URIs", "Lists", "", true, true};
  EXPECT_EQ(RunAction(*fileSystem, {top.root() + "Music"}, OptionsOf(uris, top)).status, 0);
  std::string encoded;
  for (const char c : full) {
    if (c == ' ' || c == '#' || c == '%' || static_cast<unsigned char>(c) >= 0x80) GTEST_SKIP() << full;
    encoded.push_back(c);
  }
  EXPECT_EQ(top.Read("Lists/#1 Hits.m3u8"), encoded + "Music/%231%20Hits/intro%20%230.mp3\r\n");
}

// A folder to lead from that no line can start in refuses the whole action,
// as the folder to write into does, and builds and makes nothing.
TEST(LineForms, AFolderToLeadFromThatCannotBeOneIsSaid) {
  TempFolder top;
  top.File("Music/A/1.mp3");
  top.File("file.txt");
  top.File("Line\nBreak/A/1.mp3");
  struct Case {
    Form form;
    std::string root, said;
  };
  const Case cases[] = {
      {{"a file", "", "file.txt"}, "Music", "'" + top.root() + "file.txt': Not a folder"},
      {{"a folder below a file", "Lists", "file.txt/x"}, "Music", "'" + top.root() + "file.txt/x': Not a folder"},
      {{"a line break on the way", "", "Music"},
       "Line\nBreak",
       "'" + top.root() + "Line\nBreak': the way to it from '" + top.root() +
           "Music' holds a line break, which no playlist line can hold"},
      {{"a line break in the full path", "", "", true},
       "Line\nBreak",
       "'" + top.root() + "Line\nBreak': the way to it holds a line break, which no playlist line can hold"},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form.what);
    Hearing hearing;
    const RunOutcome outcome = RunAction(*fileSystem, {top.root() + c.root}, OptionsOf(c.form, top), &hearing);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(hearing.said, std::vector<std::string>{c.said});
    EXPECT_FALSE(top.Exists("Lists"));
    EXPECT_EQ(top.Exists("Music/Music.m3u8") || top.Exists("Line\nBreak/A.m3u8"), false);
  }
}

// Pruning reads each form's lines as the run writes them: a stale playlist
// of the form goes, one whose lines start elsewhere is not ours and stays,
// and one a player still finds its tracks in stays.
TEST(LineForms, PruneRemovesTheStalePlaylistsOfEachForm) {
  const std::string kept = "kept.m3u8";
  struct Case {
    Form form;
    std::string way;  // the way the run's lines take to the root
    std::string other;
  };
  const Case cases[] = {
      {{"from the folder above, in the root", "", "."}, "Music/", "Other/"},
      {{"from the root, into another folder", "Lists", "Music"}, "", "../Music/"},
      {{"full paths, into another folder", "Lists", "", true}, "<full>", "../Music/"},
      {{"full paths, in the root", "", "", true}, "<full>", "/elsewhere/Music/"},
      {{"URIs from the folder above", "Lists", ".", false, true}, "Music/", "../Music/"},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form.what);
    TempFolder top;
    top.File("Music/A/1 a.mp3");
    const std::string full = fs::canonical(top.path()).string() + "/Music/";
    const std::string way = c.way == "<full>" ? full : c.way;
    const std::string lists = c.form.into.empty() ? "Music/" : c.form.into + "/";
    const std::string gone = c.form.uri ? "Gone%20B/1.mp3" : "Gone B/1.mp3";
    top.File(lists + "Gone B.m3u8", way + gone + "\r\n");
    top.File(lists + "Gone C.m3u8", c.other + "Gone C/1.mp3\r\n");
    top.File(lists + "Still.m3u8", way + gone + "\r\n" + way + (c.form.uri ? "A/1%20a.mp3" : "A/1 a.mp3") + "\r\n");
    RunOptions options = OptionsOf(c.form, top);
    options.prune = true;
    Hearing hearing;
    EXPECT_EQ(RunAction(*fileSystem, {top.root() + "Music"}, options, &hearing).status, 0);
    EXPECT_EQ(hearing.said, std::vector<std::string>{});
    EXPECT_EQ(hearing.removed, std::vector<std::string>{"Gone B.m3u8"});
    EXPECT_TRUE(top.Exists(lists + "Gone C.m3u8"));
    EXPECT_TRUE(top.Exists(lists + "Still.m3u8"));
    EXPECT_TRUE(top.Exists(lists + "A.m3u8"));
  }
}

// Where one run writes paths and another URIs into one place, each prunes
// the other's stale playlists, and keeps those whose tracks a player still
// finds in either reading.
TEST(LineForms, PathsAndUrisPruneEachOthersStalePlaylists) {
  const auto fileSystem = MakeNativeFileSystem();
  for (const bool uri : {false, true}) {
    SCOPED_TRACE(uri ? "a run of URIs" : "a run of paths");
    TempFolder top;
    top.File("Music/Café/1 a.mp3");
    top.File("Music/100%25/1.mp3");
    // Of the other form, for another player, under the other extension.
    const std::string other = uri ? "Café/1 a.mp3\r\n" : "Caf%C3%A9/1%20a.mp3\r\n";
    top.File("Music/Live.m3u", other);
    top.File("Music/Gone.m3u", uri ? "Gone Away/1.mp3\r\n" : "Gone%20Away/1.mp3\r\n");
    // A name that is a URI's spelling of another name, where both are
    // tracks: kept, whichever it is.
    top.File("Music/Both.m3u", "100%25/1.mp3\r\n");
    RunOptions options;
    options.settings.byteOrderMark = false;
    options.settings.uriLines = uri;
    options.prune = true;
    Hearing hearing;
    EXPECT_EQ(RunAction(*fileSystem, {top.root() + "Music"}, options, &hearing).status, 0);
    EXPECT_EQ(hearing.removed, std::vector<std::string>{"Gone.m3u"});
    EXPECT_TRUE(top.Exists("Music/Live.m3u"));
    EXPECT_TRUE(top.Exists("Music/Both.m3u"));
  }
}

// The watch writes each form as a fresh run does, and prunes by it: after a
// folder comes and another goes, a fresh run finds nothing to do.
TEST(LineForms, TheWatchKeepsEachFormAsAFreshRunWrites) {
  const Form forms[] = {
      {"URIs from the music folder, into another folder", "Lists", "Music", false, true},
      {"full paths, in the root", "", "", true},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    TempFolder top;
    top.File("Music/A/1.mp3");
    top.File("Music/B/1.mp3");
    RunOptions options = OptionsOf(form, top);
    options.prune = true;
    const std::string lists = form.into.empty() ? "Music/" : form.into + "/";
    {
      testing::Watching watching({top.root() + "Music"}, options);
      ASSERT_TRUE(watching.hearing.QuietAfter(0)) << "the first run never ended";
      const std::size_t updates = watching.hearing.Updates();
      ASSERT_TRUE(top.Exists(lists + "B.m3u8"));
      top.File("Music/#1 New/a b.mp3");
      fs::remove_all(top.path() / "Music/B");
      ASSERT_TRUE(watching.hearing.QuietAfter(updates)) << "no update followed the change";
      EXPECT_EQ(watching.hearing.TakeSaid(), std::vector<std::string>{});
    }
    const std::string full = fs::canonical(top.path()).string() + "/Music/";
    EXPECT_EQ(top.Read(lists + "#1 New.m3u8"), form.uri ? "%231%20New/a%20b.mp3\r\n" : full + "#1 New/a b.mp3\r\n");
    EXPECT_FALSE(top.Exists(lists + "B.m3u8"));
    Hearing fresh;
    EXPECT_EQ(RunAction(*MakeNativeFileSystem(), {top.root() + "Music"}, options, &fresh).status, 0);
    EXPECT_EQ(fresh.written, std::vector<std::string>{});
    EXPECT_EQ(fresh.removed, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace rivulist
