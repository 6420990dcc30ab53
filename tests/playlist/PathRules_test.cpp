/*
 * Pins down how paths are cut, joined and compared as plain strings in the Windows and the Posix
 * layout. The layout is handed to the functions that depend on it as a value, so rows for both run
 * on whichever system the tests are built for. Apart from two short tests of direct calls, a test
 * is a local table and one loop over it. EXPECT_EQ carries on after a mismatch, so a single run
 * reports every wrong row, and the streamed text tells which row it was. No state is shared, so
 * the tests can run in any order.
 */
#include "playlist/PathRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace rivulist {
namespace {

constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

// One row for the functions that take a path and a style and give back a string. Two later tests
// declare a local struct of the same name, which hides this one inside them.
struct Case {
  PathStyle style;
  std::string input;
  std::string expected;
};

// Names the style as well as the input, because the same text can stand in a table under both
// styles with different results, as the empty string does for WithTrailingSeparator.
std::string Describe(const Case& c) { return std::string(c.style == W ? "windows" : "posix") + " '" + c.input + "'"; }

TEST(PathRules, WithTrailingSeparator) {
  // A separator is added only where none ends the path. Windows takes either slash as one already
  // there, so "D:/Music/" stays as it is, but adds a backslash. A colon does not count, so "D:"
  // becomes "D:\", and an empty path becomes a lone separator.
  const Case cases[] = {
      {W, "D:\\Music", "D:\\Music\\"},
      {W, "D:", "D:\\"},
      {W, "D:\\Music\\", "D:\\Music\\"},
      {W, "D:/Music/", "D:/Music/"},
      {W, "", "\\"},
      {P, "/music", "/music/"},
      {P, "/music/", "/music/"},
      {P, "AC\\DC", "AC\\DC/"},
      {P, "", "/"},
      {P, "Live:", "Live:/"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithTrailingSeparator(c.input, c.style), c.expected) << Describe(c);
}

TEST(PathRules, WithoutTrailingSeparator) {
  // At most one separator goes: "/music//" keeps its first closing slash. This does not always
  // undo WithTrailingSeparator: "/" becomes empty, and "D:\" becomes "D:", which on Windows means
  // the drive's current folder rather than its root.
  const Case cases[] = {
      {W, "D:\\", "D:"},
      {W, "D:\\Music\\\\", "D:\\Music\\"},
      {W, "D:/Music/", "D:/Music"},
      {W, "D:\\Music", "D:\\Music"},
      {W, "", ""},
      {P, "/music//", "/music/"},
      {P, "AC\\DC\\", "AC\\DC\\"},
      {P, "/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutTrailingSeparator(c.input, c.style), c.expected) << Describe(c);
}

TEST(PathRules, LastNamePart) {
  // On Windows the name starts after the last slash, backslash or colon, so "D:Music" gives
  // "Music"; on Posix only '/' cuts. A path that ends in a separator has an empty last name.
  const Case cases[] = {
      {W, "D:\\Music", "Music"},
      {W, "D:/Music", "Music"},
      {W, "D:", ""},
      {W, "D:\\", ""},
      {W, "Music", "Music"},
      {W, "a\\b/c", "c"},
      {W, "D:Music", "Music"},
      {P, "/srv/AC\\DC", "AC\\DC"},
      {P, "Live: 1999", "Live: 1999"},
      {P, "/srv/", ""},
      {P, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LastNamePart(c.input, c.style), c.expected) << Describe(c);
}

TEST(PathRules, ExtensionPart) {
  // The extension runs from the last dot of the last name to the end, trailing spaces included, so
  // "x.mp3 " does not give ".mp3". A dot that begins the name starts no extension, but the second
  // dot of ".." does. Unlike in LastNamePart, a drive's colon does not begin a new name here:
  // "D:.mp3" has the extension ".mp3".
  const Case cases[] = {
      {W, "Song.MP3", ".MP3"},    {W, "a.b.flac", ".flac"}, {W, "README", ""},          {W, ".mp3", ""},
      {W, ".hidden.mp3", ".mp3"}, {W, "name.", "."},        {W, "D:\\Music\\.mp3", ""}, {W, "D:/x/.mp3", ""},
      {W, "D:\\a.b\\c", ""},      {W, "D:.mp3", ".mp3"},    {W, "x.mp3 ", ".mp3 "},     {W, "..", "."},
      {P, "AC\\.mp3", ".mp3"},    {P, "/srv/.mp3", ""},     {P, "a.b/c", ""},           {P, "Live:.flac", ".flac"},
      {P, "x.mp3.bak", ".bak"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionPart(c.input, c.style), c.expected) << Describe(c);
}

TEST(PathRules, AsciiLowerChangesOnlyAsciiCapitals) {
  EXPECT_EQ(AsciiLower(".FLAC"), ".flac");
  // '@' and '[' stand just outside 'A' to 'Z', and '`' and '{' just outside 'a' to 'z', so a range
  // one too wide at either end of the capitals would change this string.
  EXPECT_EQ(AsciiLower("Ärger \xEF\xBC\xA1Z@[`{"), "Ärger \xEF\xBC\xA1z@[`{");  // Ä and fullwidth A stay
  EXPECT_EQ(AsciiLower(""), "");
}

TEST(PathRules, StripRoot) {
  // The root is given with its closing separator, so the rest starts with a name and not a
  // separator. The root itself leaves an empty string.
  EXPECT_EQ(StripRoot("D:\\Music\\", "D:\\Music\\Artist\\Album"), "Artist\\Album");
  EXPECT_EQ(StripRoot("D:\\Music\\", "D:\\Music\\"), "");
  EXPECT_EQ(StripRoot("/srv/", "/srv/a/b"), "a/b");
}

// Each line is read in both layouts, so a line of either program's that
// could lead out of the root makes its playlist not ours, on either system.
TEST(PathRules, StaysBelowRootInEitherLayout) {
  // Both slashes split a line here, even mixed, and a "..", an empty part or a closing separator
  // refuses it wherever it stands. "A/.." is refused although it climbs no higher than the root. A
  // leading "./" passes only before '#'. One letter and a colon is a drive, so "D:1.mp3" fails
  // while "CD1:/1.mp3" passes.
  const std::pair<std::string, bool> cases[] = {
      {"Artist/Album/1.mp3", true},
      {"Artist\\Album\\1.mp3", true},
      {"./#1.mp3", true},
      {".\\#1.mp3", true},
      {"./#Live/1.mp3", true},
      {"..x/1.mp3", true},
      {".hidden/.dot.mp3", true},
      {"Live: 1999/1.mp3", true},
      {"CD1:/1.mp3", true},
      {"\xE6\x97\xA5\xE6\x9C\xAC/1.flac", true},
      {"", false},
      {"/srv/1.mp3", false},
      {"//server/share/1.mp3", false},
      {"\\Music\\x.mp3", false},
      {"\\\\server\\share\\x.mp3", false},
      {"C:\\Music\\x.mp3", false},
      {"c:/Music/x.mp3", false},
      {"D:1.mp3", false},
      {"../1.mp3", false},
      {"..\\Other\\x.mp3", false},
      {"A/../../1.mp3", false},
      {"A/..", false},
      {"AC\\DC/..\\1.mp3", false},
      {"./1.mp3", false},
      {"A/./1.mp3", false},
      {"A\\.\\1.mp3", false},
      {".", false},
      {"./", false},
      {"A//1.mp3", false},
      {"Album/", false},
      {"#1.mp3/./x.mp3", false},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(StaysBelowRootInEitherLayout(input), expected) << input;
}

// The way from the folder the playlists go into to the root: up by the
// names the two do not share, then down by the root's own names. Only
// Windows takes names that differ in case for one folder; on Linux
// `music/Lists` beside `Music/` lies in another folder.
TEST(PathRules, RelativeWay) {
  struct WayCase {
    PathStyle style;
    std::string from, to;
    std::optional<std::string> way;
  };
  // In "/srv/music/Lists/" to "/srv/Music/" only "srv" is shared, so the way goes up two and down
  // one: "../../Music/". Under Windows rules "music" matches too, which leaves "../". The way is
  // written with '/' in both styles and ends in one unless it is empty, which means the same
  // folder. No way at all is nullopt: another drive, another share of the same server, or a
  // relative start against a full path.
  const WayCase cases[] = {
      {P, "/srv/Music/", "/srv/Music/", ""},
      {P, "/srv/Lists/", "/srv/Music/", "../Music/"},
      {P, "/srv/Lists", "/srv/Music", "../Music/"},
      {P, "/srv/music/Lists/", "/srv/Music/", "../../Music/"},
      {P, "/srv/MUSIC/", "/srv/Music/", "../Music/"},
      {P, "/srv/Music/Lists/", "/srv/Music/", "../"},
      {P, "/srv/Music/", "/srv/Music/Lists/", "Lists/"},
      {P, "/srv/music/", "/srv/Music/A/", "../Music/A/"},
      {P, "/", "/srv/Music/", "srv/Music/"},
      {P, "/srv/Music/", "/", "../../"},
      {P, "/srv/AC\\DC/", "/srv/AC/", "../AC/"},
      {P, "/srv/\xE6\x97\xA5\xE6\x9C\xAC/Lists/", "/srv/\xE6\x97\xA5\xE6\x9C\xAC/", "../"},
      {W, "D:\\Lists\\", "D:\\Music\\", "../Music/"},
      {W, "d:\\music\\Lists\\", "D:\\Music\\", "../"},
      {W, "D:\\MUSIC\\", "D:\\Music\\Sub\\", "Sub/"},
      {W, "D:/Lists/", "D:\\Music\\", "../Music/"},
      {W, "D:\\Lists\\", "E:\\Music\\", std::nullopt},
      {W, "\\\\server\\share\\Lists\\", "\\\\SERVER\\Share\\Music\\", "../Music/"},
      {W, "\\\\server\\share\\", "\\\\server\\other\\", std::nullopt},
      {W, "\\\\?\\D:\\Lists\\", "D:\\Music\\", "../Music/"},
      {W, "\\\\?\\UNC\\server\\share\\Lists\\", "\\\\server\\share\\Music\\", "../Music/"},
      {W, "Lists\\", "D:\\Music\\", std::nullopt},
  };
  for (const WayCase& c : cases) {
    EXPECT_EQ(RelativeWay(c.from, c.to, c.style), c.way)
        << (c.style == W ? "windows '" : "posix '") << c.from << "' to '" << c.to << "'";
  }
}

TEST(PathRules, ReplaceAll) {
  struct ReplaceCase {
    std::string text, pattern, replacement, expected;
  };
  // "aabb" becomes "aab" and then "aa"; a single pass would stop at "aab". Likewise "xaaabbb"
  // shrinks through "xaabb" and "xab" to "x".
  const ReplaceCase cases[] = {
      {"Artist\\Album", "\\", "_", "Artist_Album"},
      {"\\a\\\\b\\", "\\", "_", "_a__b_"},
      {"none", "\\", "_", "none"},
      {"", "/", "_", ""},
      // A replacement can complete a new occurrence before it; searching
      // again from the start finds it.
      {"aabb", "ab", "a", "aa"},
      {"xaaabbb", "ab", "", "x"},
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected) << c.text;
  }
}

TEST(PathRules, RootPathKeepsOneTrailingSeparator) {
  struct Case {
    PathStyle style;
    std::string path, root;
  };
  // Where WithTrailingSeparator leaves a run of separators alone, this cuts it down to its first
  // one, so "D:\Music/\" ends in '/'. A path of separators only keeps one and stays the root. A
  // last name of ".." keeps its dots on Windows, since dropping them would name another folder.
  const Case cases[] = {
      {PathStyle::Posix, "/music", "/music/"},
      {PathStyle::Posix, "/music/", "/music/"},
      {PathStyle::Posix, "~/Music//", "~/Music/"},
      {PathStyle::Posix, "Music///", "Music/"},
      {PathStyle::Posix, "/", "/"},
      {PathStyle::Posix, "//", "/"},
      {PathStyle::Posix, "AC\\DC\\", "AC\\DC\\/"},  // a backslash separates nothing on Linux
      {PathStyle::Windows, "D:\\Music\\\\", "D:\\Music\\"},
      {PathStyle::Windows, "D:\\Music/\\", "D:\\Music/"},
      {PathStyle::Windows, "D:\\", "D:\\"},
      {PathStyle::Windows, "D:", "D:\\"},
      // Windows drops the dots and spaces a typed path ends in; on Linux
      // they are part of the name.
      {PathStyle::Windows, "D:\\Only.", "D:\\Only\\"},
      {PathStyle::Windows, "D:\\Only . ", "D:\\Only\\"},
      {PathStyle::Windows, "Lists.", "Lists\\"},
      {PathStyle::Windows, "Music\\..", "Music\\..\\"},
      {PathStyle::Posix, "/music/Only.", "/music/Only./"},
      {PathStyle::Posix, "Only ", "Only /"},
  };
  for (const Case& c : cases) EXPECT_EQ(RootPath(c.path, c.style), c.root) << c.path;
}

// A root's full path as a line's way to it: the core's '/' between folders,
// a drive or a share as a player reads it.
TEST(FullPathInCoreForm, IsTheFullPathWithSlashesBetweenFolders) {
  struct Case {
    PathStyle style;
    std::string path, full;
  };
  // The "\\?\" prefix is dropped, and its UNC form becomes a plain share, so both spellings of a
  // Windows folder give the same line: "D:\Music" and "\\?\D:\Music\" both end as "D:/Music/".
  const Case cases[] = {
      {PathStyle::Posix, "/home/u/Music", "/home/u/Music/"},
      {PathStyle::Posix, "/home/u/Music/", "/home/u/Music/"},
      {PathStyle::Posix, "/", "/"},
      {PathStyle::Posix, "/AC\\DC", "/AC\\DC/"},  // a name byte on Linux
      {PathStyle::Windows, "D:\\Music", "D:/Music/"},
      {PathStyle::Windows, "D:\\", "D:/"},
      {PathStyle::Windows, "\\\\nas\\share\\Music", "//nas/share/Music/"},
      {PathStyle::Windows, "\\\\?\\D:\\Music\\", "D:/Music/"},
      {PathStyle::Windows, "\\\\?\\UNC\\nas\\share", "//nas/share/"},
  };
  for (const Case& c : cases) EXPECT_EQ(FullPathInCoreForm(c.path, c.style), c.full) << c.path;
}

}  // namespace
}  // namespace rivulist
