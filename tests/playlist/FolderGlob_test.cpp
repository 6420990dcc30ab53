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

TEST(FolderGlob, AGlobMustHoldMoreThanSeparators) {
  for (const char* glob : {"", "/", "//", "\\", "/\\/"}) {
    EXPECT_FALSE(WhyNoFolderGlob(glob).empty()) << "'" << glob << "'";
    EXPECT_FALSE(FolderGlob(glob, P).Matches("a/")) << "'" << glob << "'";
  }
  for (const char* glob : {"a", "/a/", "*", "**", "\xFF"}) EXPECT_EQ(WhyNoFolderGlob(glob), "") << glob;
}

}  // namespace
}  // namespace rivulist
