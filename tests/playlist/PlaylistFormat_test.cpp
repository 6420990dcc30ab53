#include "playlist/PlaylistFormat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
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
  EXPECT_EQ(playlist({"a.mp3", "b/c.mp3"}, true),
            "\xEF\xBB\xBF"
            "a.mp3\r\nb/c.mp3\r\n");
  EXPECT_EQ(playlist({"a.mp3"}, false), "a.mp3\r\n");
}

// Only files this program could have written are ever pruned: a table of
// what passes for one of ours and what does not.
TEST(PlaylistFormat, OwnPlaylistLinesAcceptsOnlyWhatThisProgramWrites) {
  using Lines = std::vector<std::string_view>;
  struct Case {
    std::string bytes;
    std::optional<Lines> lines;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF"
       "A/1.mp3\r\nA/2.mp3\r\n",
       Lines{"A/1.mp3", "A/2.mp3"}},
      {"A/1.mp3\r\n", Lines{"A/1.mp3"}},                // written with --no-bom
      {"./#1 Crush.mp3\r\n", Lines{"./#1 Crush.mp3"}},  // a marked comment-like line
      {"\xE6\x97\xA5\xE6\x9C\xAC/\xC3\x89t\xC3\xA9.flac\r\n", Lines{"\xE6\x97\xA5\xE6\x9C\xAC/\xC3\x89t\xC3\xA9.flac"}},
      {"#EXTM3U\r\n#EXTINF:1,x\r\nA/1.mp3\r\n", std::nullopt},  // hand-made extended playlist
      {"A/1.mp3\r\n#comment\r\n", std::nullopt},
      {"A/1.mp3\nA/2.mp3\n", std::nullopt},  // LF line ends: edited by hand
      {"A/1.mp3\r\nA/2.mp3", std::nullopt},  // last line unended
      {"A/1.mp3\r\n\r\n", std::nullopt},     // an empty line
      {"A/1\r.mp3\r\n", std::nullopt},       // a lone CR
      {std::string("A/1\0.mp3\r\n", 11), std::nullopt},
      {"", std::nullopt},
      {"\xEF\xBB\xBF", std::nullopt},
      {"A/\xC3.mp3\r\n", std::nullopt},              // cut sequence
      {"A/\xC0\xAF.mp3\r\n", std::nullopt},          // overlong '/'
      {"A/\xED\xA0\x80.mp3\r\n", std::nullopt},      // a surrogate
      {"A/\xF4\x90\x80\x80.mp3\r\n", std::nullopt},  // past U+10FFFF
      {"\xFF\xFE"
       "A\0/\0\r\0\n\0",
       std::nullopt},  // UTF-16
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OwnPlaylistLines(c.bytes), c.lines) << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace rivulist
