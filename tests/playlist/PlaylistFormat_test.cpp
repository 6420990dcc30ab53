#include "playlist/PlaylistFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rivulist {
namespace {

TEST(PlaylistFormat, LinesAreMarkedWhenTheyWouldReadAsComments) {
  struct Case {
    PathStyle style;
    std::string folder, name, line;
  };
  const Case cases[] = {
      {PathStyle::Posix, "", "01 Intro.mp3", "01 Intro.mp3"},
      {PathStyle::Posix, "Artist/Album/", "01 Intro.mp3", "Artist/Album/01 Intro.mp3"},
      {PathStyle::Posix, "", "#1 Crush.mp3", "./#1 Crush.mp3"},
      {PathStyle::Posix, "#Best/", "a.mp3", "./#Best/a.mp3"},
      {PathStyle::Posix, "Best/", "#1.mp3", "Best/#1.mp3"},
      {PathStyle::Windows, "", "#1 Crush.mp3", ".\\#1 Crush.mp3"},
      {PathStyle::Windows, "Artist\\Album\\", "1.mp3", "Artist\\Album\\1.mp3"},
  };
  for (const Case& c : cases) {
    std::string bytes;
    AppendPlaylistLine(bytes, c.folder, c.name, c.style);
    EXPECT_EQ(bytes, c.line + "\r\n") << c.folder << c.name;
  }
}

TEST(PlaylistFormat, BytesAreMarkThenCrLfLines) {
  const auto playlist = [](const std::vector<std::string>& names, bool byteOrderMark) {
    std::string bytes = "left over from the last playlist";
    BeginPlaylist(bytes, byteOrderMark);
    for (const std::string& name : names) AppendPlaylistLine(bytes, "", name, PathStyle::Posix);
    return bytes;
  };
  EXPECT_EQ(playlist({"a.mp3", "b/c.mp3"}, true), "\xEF\xBB\xBF" "a.mp3\r\nb/c.mp3\r\n");
  EXPECT_EQ(playlist({"a.mp3"}, false), "a.mp3\r\n");
}

}  // namespace
}  // namespace rivulist
