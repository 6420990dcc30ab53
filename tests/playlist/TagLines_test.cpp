#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/TrackTags.h"
#include "playlist/Builder.h"
#include "playlist/Run.h"
#include "tests/CountingTagReader.h"
#include "tests/LabelledBuild.h"
#include "tests/TempFolder.h"
#include "tests/WatchHarness.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The small real tracks the tag reader's own tests read.
const fs::path kTracks = RIVULIST_TRACKS_DIR;

using CountingReader = testing::CountingTagReader;

class FaultLog final : public BuildObserver {
 public:
  void TrackWithoutTags(const std::string& path, const std::string& reason) override {
    faults.push_back(path + ": " + reason);
  }
  std::vector<std::string> faults;
};

// Copied an hour ago, as a library's tracks are older than its playlists.
void Copy(const std::string& fixture, const TempFolder& tree, const std::string& relative) {
  const fs::path to = tree.path() / relative;
  fs::create_directories(to.parent_path());
  fs::copy_file(kTracks / fixture, to, fs::copy_options::overwrite_existing);
  fs::last_write_time(to, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// The track at `relative` changed after its playlist was written, and both
// long ago, so the clock's grain cannot make them one moment.
void ChangedSince(const TempFolder& tree, const std::string& relative, const std::string& playlist) {
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(tree.path() / playlist, now - std::chrono::minutes(45));
  fs::last_write_time(tree.path() / relative, now - std::chrono::minutes(30));
}

// An album as its tags tell it: two tracks of disc 1 numbered 3 (a tie the
// names break), one of disc 2, and two without numbers, one of which cannot
// be read at all.
struct Album {
  explicit Album(const TempFolder& tree) {
    Copy("flac-tags.flac", tree, "Album/a.flac");
    Copy("mp3-id3v24-utf8.mp3", tree, "Album/b.mp3");
    Copy("mp3-id3v23-utf16.mp3", tree, "Album/c.mp3");
    Copy("mp3-no-tags.mp3", tree, "Album/d.mp3");
    Copy("fault-empty.mp3", tree, "Album/0 e.mp3");
  }
  const std::map<std::string, std::string> info = {
      {"a.flac", "#EXTINF:2,\xC3\x93lafur Arnalds - Ein, zwei drei"},
      {"b.mp3", "#EXTINF:2,Sigur R\xC3\xB3s - Line one  Line two"},
      {"c.mp3", "#EXTINF:2,Bj\xC3\xB6rk - J\xC3\xB3ga, \xE6\x9D\xB1\xE4\xBA\xAC"},
      {"d.mp3", "#EXTINF:2,d"},
      {"0 e.mp3", "#EXTINF:-1,0 e"},
  };
  const std::vector<std::string> byName = {"0 e.mp3", "a.flac", "b.mp3", "c.mp3", "d.mp3"};
  const std::vector<std::string> byTags = {"a.flac", "c.mp3", "b.mp3", "0 e.mp3", "d.mp3"};
};

ino_t InodeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

struct Form {
  const char* name;
  bool info, order, subfolders = false, uri = false;
};

BuildSettings SettingsFor(const Form& form, const TagReader* reader) {
  BuildSettings settings;
  settings.byteOrderMark = false;
  settings.trackInfo = form.info;
  settings.albumOrder = form.order;
  settings.includeSubfolders = form.subfolders;
  settings.uriLines = form.uri;
  settings.tagReader = reader;
  return settings;
}

LogList Build(const TempFolder& tree, const BuildSettings& settings, BuildObserver* observer = nullptr) {
  const auto fileSystem = MakeNativeFileSystem();
  LogList log;
  FolderBudget budget = kFolderBudgetPerAction;
  testing::BuildLabelled(*fileSystem, log, tree.root(), budget, settings, observer);
  return log;
}

// Each form writes each track's info and orders the album as asked; a track
// whose tags cannot be read is listed by its name, and said once.
TEST(TagLines, EachTrackAsItsTagsTellIt) {
  const Form forms[] = {
      {"info", true, false}, {"order", false, true}, {"both", true, true}, {"both, gathered", true, true, true}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    TempFolder tree;
    const Album album(tree);
    CountingReader reader;
    FaultLog faults;
    Build(tree, SettingsFor(form, &reader), &faults);
    std::string expected = form.info ? "#EXTM3U\r\n" : "";
    for (const std::string& name : form.order ? album.byTags : album.byName) {
      if (form.info) expected += album.info.at(name) + "\r\n";
      expected += "Album/" + name + "\r\n";
    }
    EXPECT_EQ(tree.Read("Album.m3u8"), expected);
    if (form.subfolders) {
      EXPECT_EQ(tree.Read(tree.path().filename().string() + ".m3u8"), expected);
    }
    EXPECT_EQ(faults.faults, std::vector<std::string>{tree.root() + "Album/0 e.mp3: empty file"});
  }
}

// The playlist as it is tells the tags of every track no newer than it: a
// rerun reads none, a track changed since is read again (with the album's
// order, the whole album is), and a track touched but unchanged changes no
// byte.
TEST(TagLines, APlaylistIsTheCacheOfItsTracksTags) {
  const Form forms[] = {
      {"info", true, false}, {"order", false, true}, {"both", true, true}, {"both, as URIs", true, true, false, true}};
  using Names = std::vector<std::string>;
  const Names wholeAlbum = {"0 e.mp3", "a.flac", "b.mp3", "c.mp3", "d.mp3"};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    TempFolder tree;
    const Album album(tree);
    CountingReader reader;
    const BuildSettings settings = SettingsFor(form, &reader);
    Build(tree, settings);
    EXPECT_EQ(reader.TakeRead(), wholeAlbum);
    const std::string first = tree.Read("Album.m3u8");
    const ino_t inode = InodeOf(tree.path() / "Album.m3u8");

    Build(tree, settings);
    EXPECT_EQ(reader.TakeRead(), Names{}) << "a rerun opens no track";
    EXPECT_EQ(tree.Read("Album.m3u8"), first);

    ChangedSince(tree, "Album/d.mp3", "Album.m3u8");
    Build(tree, settings);
    EXPECT_EQ(reader.TakeRead(), form.order ? wholeAlbum : Names{"d.mp3"});
    EXPECT_EQ(tree.Read("Album.m3u8"), first) << "touched, not changed";
    EXPECT_EQ(InodeOf(tree.path() / "Album.m3u8"), inode) << "not even replaced";
    Build(tree, settings);
    EXPECT_EQ(reader.TakeRead(), form.order ? wholeAlbum : Names{"d.mp3"}) << "still newer than its playlist";

    // Retagged in place: disc 0, number 5, so first by the tags.
    Copy("mp3-id3v1-latin1.mp3", tree, "Album/b.mp3");
    ChangedSince(tree, "Album/b.mp3", "Album.m3u8");
    Build(tree, settings);
    const Names read = reader.TakeRead();
    EXPECT_TRUE(std::find(read.begin(), read.end(), "b.mp3") != read.end());
    const std::string retagged = tree.Read("Album.m3u8");
    if (form.info) {
      EXPECT_NE(retagged.find("#EXTINF:1,Mot\xC3\xB6rhead - Caf\xC3\xA9\r\nAlbum/b.mp3\r\n"), std::string::npos)
          << retagged;
    }
    if (form.order) {
      EXPECT_TRUE(retagged.starts_with(form.info ? "#EXTM3U\r\n#EXTINF:1," : "Album/b.mp3")) << retagged;
    }

    // A new track is read alone where the order is the names'.
    Copy("wav-info.wav", tree, "Album/f.wav");
    Build(tree, settings);
    Names withNew = wholeAlbum;
    withNew.push_back("f.wav");
    EXPECT_EQ(reader.TakeRead(), form.order ? withNew : Names{"f.wav"});
  }
}

// The number of threads changes no byte: tags are read on whichever thread
// lists a folder, the playlists built in the walk's order.
TEST(TagLines, OneThreadAndManyWriteTheSameBytes) {
  const char* const fixtures[] = {"flac-tags.flac", "mp3-id3v24-utf8.mp3", "m4a-tags.m4a",   "wma-tags.wma",
                                  "wav-info.wav",   "mp3-no-tags.mp3",     "fault-text.mp3", "dsf-tags.dsf",
                                  "3gp-tags.3gp",   "mp3-id3v1-latin1.mp3"};
  std::map<std::string, std::string> written[2];
  for (int pass = 0; pass < 2; ++pass) {
    TempFolder tree;
    for (int album = 0; album < 40; ++album) {
      for (int track = 0; track < 6; ++track) {
        const std::string fixture = fixtures[(album + track) % std::size(fixtures)];
        Copy(fixture, tree,
             "Artist " + std::to_string(album % 7) + "/Album " + std::to_string(album) + "/" + std::to_string(track) +
                 fs::path(fixture).extension().string());
      }
    }
    CountingReader reader;
    BuildSettings settings = SettingsFor({"both, gathered", true, true, true}, &reader);
    settings.jobs = pass == 0 ? 1 : 8;
    Build(tree, settings);
    // The root's is named after the folder, which each pass makes anew.
    const std::string rootPlaylist = tree.path().filename().string() + ".m3u8";
    for (const std::string& name : tree.Playlists()) written[pass][name == rootPlaylist ? "" : name] = tree.Read(name);
  }
  EXPECT_EQ(written[0].size(), 48u);
  for (const auto& [name, bytes] : written[0]) EXPECT_EQ(bytes, written[1][name]) << name;
}

// A playlist with info lines is ours: a run of another form replaces it, a
// dry run reads tags but writes nothing, and prune removes one whose tracks
// are all gone.
TEST(TagLines, PlaylistsWithInfoAreOurs) {
  TempFolder tree;
  const Album album(tree);
  Copy("flac-tags.flac", tree, "Gone/1.flac");
  CountingReader reader;
  const auto fileSystem = MakeNativeFileSystem();
  RunOptions options;
  options.settings = SettingsFor({"info", true, false}, &reader);
  RunAction(*fileSystem, {tree.str()}, options);
  ASSERT_TRUE(tree.Read("Gone.m3u8").starts_with("#EXTM3U\r\n#EXTINF:2,"));
  reader.TakeRead();

  fs::remove(tree.path() / "Album/0 e.mp3");
  ChangedSince(tree, "Album/d.mp3", "Album.m3u8");
  options.settings.dryRun = true;
  LabelLog log;
  RunAction(*fileSystem, {tree.str()}, options, &log);
  EXPECT_EQ(reader.TakeRead(), std::vector<std::string>{"d.mp3"}) << "a dry run reads as a run does";
  EXPECT_NE(tree.Read("Album.m3u8").find("0 e.mp3"), std::string::npos) << "a dry run writes nothing";

  fs::remove_all(tree.path() / "Gone");
  options.settings = SettingsFor({"plain", false, false}, nullptr);
  options.prune = true;
  RunAction(*fileSystem, {tree.str()}, options);
  EXPECT_FALSE(tree.Exists("Gone.m3u8")) << "pruned: its every track is gone";
  EXPECT_EQ(tree.Read("Album.m3u8"), "Album/a.flac\r\nAlbum/b.mp3\r\nAlbum/c.mp3\r\nAlbum/d.mp3\r\n");
}

// A track retagged in place under a watch has its line and its place
// written again, as a rerun would write them.
TEST(TagLines, AWatchHearsATrackRetagged) {
  TempFolder tree;
  const Album album(tree);
  CountingReader reader;
  RunOptions options;
  options.settings = SettingsFor({"both", true, true}, &reader);
  testing::Watching watching({tree.str()}, options);
  ASSERT_TRUE(watching.hearing.QuietAfter(0));
  ASSERT_EQ(reader.TakeRead().size(), 5u);

  // Rewritten where it lies, as a tag editor saves it.
  {
    std::ifstream retagged(kTracks / "mp3-id3v1-latin1.mp3", std::ios::binary);
    std::ofstream track(tree.path() / "Album/b.mp3", std::ios::binary | std::ios::trunc);
    track << retagged.rdbuf();
  }
  ASSERT_TRUE(watching.hearing.QuietAfter(1));
  const std::string lines = tree.Read("Album.m3u8");
  EXPECT_TRUE(lines.starts_with("#EXTM3U\r\n#EXTINF:1,Mot\xC3\xB6rhead - Caf\xC3\xA9\r\nAlbum/b.mp3\r\n")) << lines;
  // The album's order needs every track's numbers once one has changed.
  EXPECT_EQ(reader.TakeRead().size(), 5u);
}

}  // namespace
}  // namespace rivulist
