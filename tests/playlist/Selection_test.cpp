// The rules of what a walk enters and a playlist lists, asked of the one
// Selection: each rule as a table, in both path styles where they differ.
#include "playlist/Selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rivulist {
namespace {

constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

std::string Styled(PathStyle style, const std::string& text) {
  return (style == W ? "windows '" : "posix '") + text + "'";
}

TEST(Selection, ListsTracksByTheirExtensionInAnyCaseOnOneLineAndShortEnough) {
  struct Case {
    std::string name;
    bool track;
  };
  const Case cases[] = {
      {"01 Intro.mp3", true},
      {"2 Song.MP3", true},
      {"10 End.Flac", true},
      {"\u65E5\u672C.m4a", true},
      {"Live.mp3", true},  // a folder may be called like a track, and is listed as one
      {"cover.jpg", false},
      {"notes.mp3.txt", false},
      {"mp3", false},
      {"a\nb.mp3", false},  // no playlist line can hold it
      {"a\rb.mp3", false},
      {std::string(kWindowNameLimit - 5, 'x') + ".mp3", true},
      {std::string(kWindowNameLimit - 4, 'x') + ".mp3", false},  // the limit's length and more
  };
  BuildSettings settings;
  settings.nameLengthLimit = kWindowNameLimit;
  for (const PathStyle style : {P, W}) {
    const Selection selection(settings, style);
    for (const Case& c : cases) EXPECT_EQ(selection.IsTrack(c.name), c.track) << Styled(style, c.name);
  }
}

TEST(Selection, EntersNoHiddenEntryNoFileAndNoNameOffOneLine) {
  struct Case {
    FolderEntry entry;
    bool enters;
  };
  const Case cases[] = {
      {{"Album", EntryType::Directory, false, false}, true},
      {{"\u65E5\u672C", EntryType::Directory, false, false}, true},
      {{"Linked", EntryType::Directory, false, true}, true},  // the walk guards against loops
      {{"Maybe", EntryType::Unknown, false, false}, true},    // asked again once listed
      {{".git", EntryType::Directory, true, false}, false},   // hidden: a dot-name, or marked so
      {{"System", EntryType::Directory, true, false}, false},
      {{"Live.mp3", EntryType::File, false, false}, false},
      {{"Two\nLines", EntryType::Directory, false, false}, false},
      {{"Two\rLines", EntryType::Unknown, false, false}, false},
  };
  for (const PathStyle style : {P, W}) {
    const Selection selection(BuildSettings{}, style);
    for (const Case& c : cases)
      EXPECT_EQ(selection.MayEnter(c.entry), c.enters) << Styled(style, std::string(c.entry.name));
  }
}

TEST(Selection, TheNoMediaMarkIsThatNameOrWhereCaseIsIgnoredAnyCaseOfIt) {
  using Mark = Selection::Mark;
  struct Case {
    PathStyle style;
    std::string name;
    Mark mark;
  };
  const Case cases[] = {
      {P, ".nomedia", Mark::NoMedia},
      {W, ".nomedia", Mark::NoMedia},
      // Windows finds it in any case; Linux only where the folder does.
      {W, ".NOMEDIA", Mark::NoMedia},
      {W, ".NoMedia", Mark::NoMedia},
      {P, ".NOMEDIA", Mark::NoMediaWhereCaseIsIgnored},
      {P, ".noMedia", Mark::NoMediaWhereCaseIsIgnored},
      // Names like it are names like any other.
      {P, ".nomedia.txt", Mark::None},
      {W, ".NOMEDIA.txt", Mark::None},
      {P, "nomedia", Mark::None},
      {W, "nomedia", Mark::None},
      {P, ".nomedi", Mark::None},
      {P, " .nomedia", Mark::None},
      {W,
       ".nomed\xC4\xB1"
       "a",
       Mark::None},  // a dotless i is no ASCII letter
      {P, "", Mark::None},
  };
  for (const bool honoured : {true, false}) {
    BuildSettings settings;
    settings.honourNoMedia = honoured;
    for (const Case& c : cases) {
      EXPECT_EQ(Selection(settings, c.style).MarkOf(c.name), honoured ? c.mark : Mark::None)
          << Styled(c.style, c.name) << (honoured ? "" : " with --no-ignore");
    }
  }
}

TEST(Selection, LeavesOutTheFoldersEveryGlobMatchesButNeverTheRoot) {
  struct Case {
    PathStyle style;
    std::vector<std::string> exclude;
    std::string below;
    bool leftOut;
  };
  const Case cases[] = {
      {P, {}, "Podcasts/", false},
      {P, {"Podcasts"}, "Podcasts/", true},
      {P, {"Podcasts"}, "Radio/Podcasts/", true},
      {P, {"/Podcasts"}, "Radio/Podcasts/", false},
      {P, {"Radio", "Podcasts"}, "Radio/", true},
      {P, {"Radio", "Podcasts"}, "Radio/Podcasts/", true},
      {P, {"Radio", "Podcasts"}, "Artist/", false},
      {P, {"podcasts"}, "Podcasts/", false},
      {W, {"podcasts"}, "Podcasts/", true},
      {W, {"radio\\podcasts"}, "Radio/Podcasts/", true},
      {P, {"AC\\DC"}, "AC\\DC/", true},
      {P, {"*"}, "", false},
      {P, {"**"}, "", false},
  };
  for (const Case& c : cases) {
    BuildSettings settings;
    settings.exclude = c.exclude;
    EXPECT_EQ(Selection(settings, c.style).LeavesOut(c.below), c.leftOut)
        << Styled(c.style, c.below) << " excluding " << ::testing::PrintToString(c.exclude);
  }
}

// The folder playlists go into, when it lies inside the tree, is never
// entered: only it, in the case rule of its system, and not its namesakes.
TEST(Selection, NeverEntersTheFolderPlaylistsGoInto) {
  struct Case {
    PathStyle style;
    std::string leftOut;
    std::string below;
    bool enters;
  };
  const Case cases[] = {
      {P, "", "Playlists/", true},
      {P, "", "", true},
      {P, "Playlists/", "Playlists/", false},
      {P, "Playlists/", "playlists/", true},
      {W, "Playlists/", "PLAYLISTS/", false},
      {P, "Playlists/", "Music/Playlists/", true},
      {P, "Playlists/", "Playlists/Inner/", true},  // the walk never comes below it
      {P, "Player/\u65E5\u672C/", "Player/\u65E5\u672C/", false},
      {P, "Playlists/", "", true},
  };
  for (const Case& c : cases) {
    const Selection selection(BuildSettings{}, c.style, c.leftOut);
    EXPECT_EQ(selection.Enters(c.below), c.enters) << Styled(c.style, c.below) << " leaving out '" << c.leftOut << "'";
  }
}

}  // namespace
}  // namespace rivulist
