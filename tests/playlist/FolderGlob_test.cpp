#include "playlist/FolderGlob.h"

#include <gtest/gtest.h>

#include <string>

namespace rivulist {
namespace {

constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

struct Case {
  PathStyle style;
  std::string glob;
  std::string below;  // the folder's path below the root, as the walk gives it
  bool matches;
};

TEST(FolderGlob, MatchesFoldersByTheirPathBelowTheRoot) {
  const Case cases[] = {
      // A name alone, at any depth, but only a whole name.
      {P, "Podcasts", "Podcasts/", true},
      {P, "Podcasts", "Radio/Podcasts/", true},
      {P, "Podcasts", "Radio/Old/Podcasts/", true},
      {P, "Podcasts", "Podcasts2/", false},
      {P, "Podcasts", "My Podcasts/", false},
      {P, "Podcasts", "Podcasts/Inner/", false},  // below it the walk never comes
      // A trailing separator changes nothing.
      {P, "Podcasts/", "Radio/Podcasts/", true},
      {P, "Podcasts//", "Podcasts/", true},
      {P, "Artist/Live/", "Artist/Live/", true},
      // A path is anchored at the root, whether or not it starts with '/'.
      {P, "Artist/Live", "Artist/Live/", true},
      {P, "Artist/Live", "Other/Artist/Live/", false},
      {P, "Artist/Live", "Artist/", false},
      {P, "/Artist", "Artist/", true},
      {P, "/Artist", "Other/Artist/", false},
      {P, "Artist//Live", "Artist/Live/", true},
      // '*' within one name, and not across a separator.
      {P, "Artist/Live*", "Artist/Live/", true},
      {P, "Artist/Live*", "Artist/Live 1999/", true},
      {P, "Artist/Live*", "Artist/Alive/", false},
      {P, "Artist/*", "Artist/Album/", true},
      {P, "Artist/*", "Artist/Album/CD1/", false},
      {P, "*/Live", "Artist/Live/", true},
      {P, "*/Live", "Live/", false},
      {P, "*a*b*", "xaxxbx/", true},
      {P, "*a*b*", "xbxxax/", false},
      {P, "*ab", "aab/", true},  // the first 'a' tried is not the one that matches
      {P, "a*a*a", "aaaa/", true},
      {P, "a*a*a", "aa/", false},
      {P, "*", "Anything/", true},
      {P, "Li**ve", "Live/", true},  // "**" inside a name is a '*'
      {P, "Li**ve", "Li/x/ve/", false},
      // '?' takes one character: a whole UTF-8 sequence, or a byte that is
      // none.
      {P, "CD?", "CD1/", true},
      {P, "CD?", "CD10/", false},
      {P, "CD?", "CD/", false},
      {P, "Bj?rk", "Bj\xC3\xB6rk/", true},
      {P, "Bj??rk", "Bj\xC3\xB6rk/", false},
      {P, "?", "\xE6\x97\xA5/", true},
      {P, "??", "\xE6\x97\xA5/", false},
      {P, "*?", "\xE6\x97\xA5/", true},
      {P, "*??", "\xE6\x97\xA5/", false},
      {P, "Bj?rk", "Bj\xF6rk/", true},  // Latin-1, no UTF-8
      {P, "?", "\xE6\x97/", false},     // a cut sequence is two bytes
      {P, "??", "\xE6\x97/", true},
      // '**' across folders: none or more in front and between, at least one
      // after.
      {P, "**/Demos", "Demos/", true},
      {P, "**/Demos", "Artist/Demos/", true},
      {P, "**/Demos", "A/B/C/Demos/", true},
      {P, "**/Demos", "A/Demos/X/", false},
      {P, "Artist/**/Demos", "Artist/Demos/", true},
      {P, "Artist/**/Demos", "Artist/A/B/Demos/", true},
      {P, "Artist/**/Demos", "Other/Demos/", false},
      {P, "Artist/**", "Artist/Album/", true},
      {P, "Artist/**", "Artist/Album/CD1/", true},
      {P, "Artist/**", "Artist/", false},
      {P, "**", "Anything/", true},
      {P, "**/**/x", "x/", true},
      {P, "**/a/**/b", "a/a/a/b/", true},
      {P, "**/a/**/b", "b/a/c/", false},
      // Bytes as they are: case, a backslash and bytes that are no UTF-8.
      {P, "podcasts", "Podcasts/", false},
      {P, "\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9/", true},
      {P, "\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9/", false},  // no Unicode folding
      {P, "\xFF\xFE*", "\xFF\xFE-abc/", true},
      {P, "\xFF\xFE*", "\xFF-abc/", false},
      {P, "AC\\DC", "AC\\DC/", true},  // a name byte on POSIX
      {P, "AC\\DC", "AC/DC/", false},
      {P, "[ab]", "a/", false},  // no classes: '[' is itself
      {P, "[ab]", "[ab]/", true},
      // Windows: ASCII letters in either case, '\' separates.
      {W, "podcasts", "Radio/PODCASTS/", true},
      {W, "artist\\live*", "Artist/Live 1999/", true},
      {W, "Artist\\Live", "Other/Artist/Live/", false},
      {W, "**\\demos\\", "A/Demos/", true},
      {W, "\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9/", false},  // ASCII only
      {W, "CAF\xC3\xA9", "caf\xC3\xA9/", true},
      // The root is never matched.
      {P, "*", "", false},
      {P, "**", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderGlob(c.glob, c.style).Matches(c.below), c.matches)
        << (c.style == W ? "windows '" : "posix '") << c.glob << "' against '" << c.below << "'";
  }
}

// A GLOB names a folder below the root: it holds more than separators (`\`
// is a name byte in POSIX style) and is no absolute path, which a user
// gives where a GLOB was asked for. One refused matches nothing.
TEST(FolderGlob, AGlobMustNameAFolderBelowTheRoot) {
  const std::string empty = "an empty GLOB names no folder";
  const auto none = [](const std::string& glob) { return "the GLOB '" + glob + "' names no folder"; };
  const auto absolute = [](const std::string& glob) {
    return "the GLOB '" + glob + "' is an absolute path; give the folder's path below FOLDER";
  };
  struct Refusal {
    PathStyle style;
    std::string glob;
    std::string why;           // empty: taken
    std::string matched = "";  // a folder it then matches
  };
  const Refusal cases[] = {
      {P, "", empty},
      {W, "", empty},
      {P, "/", none("/")},
      {P, "//", none("//")},
      {W, "\\", none("\\")},
      {W, "/\\/", none("/\\/")},
      // On POSIX a backslash is a name like any other.
      {P, "\\", "", "\\/"},
      {P, "/\\/", "", "\\/"},
      {P, "\\\\", "", "\\\\/"},
      {P, "AC\\DC", "", "AC\\DC/"},
      // Absolute paths, on either system.
      {P, "/home/me/Music", absolute("/home/me/Music")},
      {P, "/x/y/", absolute("/x/y/")},
      {P, "//x/y", absolute("//x/y")},
      {W, "/x/y", absolute("/x/y")},
      {W, "\\x\\y", absolute("\\x\\y")},
      {W, "\\\\server\\share", absolute("\\\\server\\share")},
      {P, "Z:\\Users\\me\\My Music", absolute("Z:\\Users\\me\\My Music")},
      {W, "Z:\\Users\\me\\My Music", absolute("Z:\\Users\\me\\My Music")},
      {P, "c:/Music", absolute("c:/Music")},
      {W, "c:/Music", absolute("c:/Music")},
      {W, "Z:\\", absolute("Z:\\")},
      // A leading separator before one name anchors it at the root.
      {P, "/a", "", "a/"},
      {P, "/a/", "", "a/"},
      {P, "//a", "", "a/"},
      {W, "\\a\\", "", "A/"},
      {P, "a/b", "", "a/b/"},
      {P, "*", "", "x/"},
      {P, "**", "", "x/"},
      {P, "\xFF", "", "\xFF/"},
      {P, "Z:", "", "Z:/"},        // no separator after it: a name on POSIX
      {P, "1:\\x", "", "1:\\x/"},  // no drive letter
  };
  for (const Refusal& c : cases) {
    const std::string what = (c.style == W ? "windows '" : "posix '") + c.glob + "'";
    EXPECT_EQ(WhyNoFolderGlob(c.glob, c.style), c.why) << what;
    for (const char* below : {"a/", "x/", "a/b/", "home/me/Music/", "x/y/", "Users/me/My Music/"}) {
      if (!c.why.empty()) {
        EXPECT_FALSE(FolderGlob(c.glob, c.style).Matches(below)) << what << " against " << below;
      }
    }
    if (c.why.empty()) {
      EXPECT_TRUE(FolderGlob(c.glob, c.style).Matches(c.matched)) << what << " against " << c.matched;
    }
  }
}

}  // namespace
}  // namespace rivulist
