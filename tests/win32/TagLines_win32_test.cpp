// Tag lines over the Windows file system: the listing's times stand in for
// a look at each track.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "playlist/Run.h"
#include "tests/CountingTagReader.h"
#include "tests/win32/ScratchFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

const fs::path kTracks = fs::u8path(RIVULIST_TRACKS_DIR);

// Puts a fixture at `relative` in the scratch tree with a chosen age, making its folders first and
// replacing a file already there. The second run's changes rely on that replacing.
void Copy(const std::string& fixture, const ScratchFolder& tree, const std::string& relative, int minutesAgo) {
  const fs::path to = tree.Native(relative);
  fs::create_directories(to.parent_path());
  // MinGW's copy_file refuses to overwrite whatever it is told.
  fs::remove(to);
  fs::copy_file(kTracks / fixture, to);
  // The time is set after the copy, so the given age alone decides whether the track counts as
  // older or newer than a playlist.
  fs::last_write_time(to, fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
}

TEST(Win32TagLines, APlaylistIsTheCacheOfItsTracksTags) {
  ScratchFolder tree;
  Copy("flac-tags.flac", tree, "Music\\Album\\a.flac", 60);
  Copy("mp3-no-tags.mp3", tree, "Music\\Album\\b.mp3", 60);
  Copy("fault-empty.mp3", tree, "Music\\Album\\c.mp3", 60);
  testing::CountingTagReader reader;
  const auto fileSystem = MakeNativeFileSystem();
  RunOptions options;
  options.settings.trackInfo = true;
  options.settings.albumOrder = true;
  options.settings.tagReader = &reader;
  using Names = std::vector<std::string>;
  RunAction(*fileSystem, {tree.str() + "\\Music"}, options);
  EXPECT_EQ(reader.TakeRead(), (Names{"a.flac", "b.mp3", "c.mp3"}));
  const std::string first = tree.Read("Music\\Album.m3u8");
  // The track without tags is listed by its file name, here `b`, and the empty file gets the
  // length -1 as well as its name.
  EXPECT_EQ(first,
            "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:2,\xC3\x93lafur Arnalds - Ein, zwei drei\r\nAlbum\\a.flac\r\n"
            "#EXTINF:2,b\r\nAlbum\\b.mp3\r\n#EXTINF:-1,c\r\nAlbum\\c.mp3\r\n");

  // The tracks are dated an hour back and the playlist has just been written, so no track is newer
  // than the lines that describe it.
  RunAction(*fileSystem, {tree.str() + "\\Music"}, options);
  EXPECT_EQ(reader.TakeRead(), Names{}) << "a rerun opens no track";

  // Changed after the playlist was written, both long ago.
  fs::last_write_time(tree.Native("Music\\Album.m3u8"), fs::file_time_type::clock::now() - std::chrono::minutes(45));
  // At 30 minutes old, b.mp3 is newer than the playlist at 45, while the other two stay at 60.
  // That one change has all three read again, and b.mp3 moves to the front.
  Copy("mp3-id3v1-latin1.mp3", tree, "Music\\Album\\b.mp3", 30);
  RunAction(*fileSystem, {tree.str() + "\\Music"}, options);
  EXPECT_EQ(reader.TakeRead(), (Names{"a.flac", "b.mp3", "c.mp3"})) << "the album's order is read whole";
  EXPECT_EQ(tree.Read("Music\\Album.m3u8"),
            "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,Mot\xC3\xB6rhead - Caf\xC3\xA9\r\nAlbum\\b.mp3\r\n"
            "#EXTINF:2,\xC3\x93lafur Arnalds - Ein, zwei drei\r\nAlbum\\a.flac\r\n#EXTINF:-1,c\r\nAlbum\\c.mp3\r\n");
}

}  // namespace
}  // namespace rivulist
