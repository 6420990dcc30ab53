/*
 * Tables of roots and folders pin how a playlist gets its label and its file base name: RootName
 * takes the root's own name from its path, and that result feeds both PlaylistLabel and
 * PlaylistBaseName. A second test covers roots whose text ends in a dot name.
 */
#include "playlist/PlaylistName.h"

#include <gtest/gtest.h>

#include <string>

namespace rivulist {
namespace {

TEST(PlaylistName, LabelsAndBaseNamesInBothPathStyles) {
  struct Case {
    PathStyle style;
    const char* root;
    // Relative to the root, with '/' separators and a trailing '/' in both styles; empty means the
    // root itself, which then goes by its root name.
    const char* below;
    const char* label;
    const char* baseName;
  };
  const Case cases[] = {
      {PathStyle::Windows, "D:\\Music\\", "", "Music", "Music"},
      {PathStyle::Windows, "D:\\Music\\", "Artist/Album/", "Artist\\Album", "Artist_Album"},
      // A root written with '/' names its folders the same way.
      {PathStyle::Windows, "D:/Music/", "", "Music", "Music"},
      {PathStyle::Windows, "D:/Music/", "Artist/Album/", "Artist\\Album", "Artist_Album"},
      // A drive root has no name: its own playlist is ".m3u8" in it.
      {PathStyle::Windows, "D:\\", "", "", ""},
      {PathStyle::Windows, "D:\\", "A/B/", "A\\B", "A_B"},
      {PathStyle::Posix, "/srv/Music/", "", "Music", "Music"},
      {PathStyle::Posix, "/srv/Music/", "A/B/", "A/B", "A_B"},
      // On POSIX a backslash and a colon are ordinary name bytes.
      {PathStyle::Posix, "/srv/Music/", "AC\\DC/Live: 1/", "AC\\DC/Live: 1", "AC\\DC_Live: 1"},
      {PathStyle::Posix, "/srv/Mu\\sic/", "", "Mu\\sic", "Mu\\sic"},
      {PathStyle::Posix, "/", "", "", ""},
      {PathStyle::Posix, "/", "A/", "A", "A"},
  };
  for (const Case& c : cases) {
    const std::string rootName = RootName(c.root, c.style);
    EXPECT_EQ(PlaylistLabel(c.below, rootName, c.style), c.label) << c.root << c.below;
    // No style is passed, since folders join with '_' in either: "A/B/" gives "A_B", while its
    // label is "A\B" or "A/B".
    EXPECT_EQ(PlaylistBaseName(c.below, rootName), c.baseName) << c.root << c.below;
  }
}

TEST(PlaylistName, OnlyDotAndDotDotNeedTheResolvedName) {
  const std::pair<const char*, bool> cases[] = {
      {"./", true}, {"../", true}, {"/srv/x/../", true}, {"/srv/Music/", false}, {"..a/", false}, {".hidden/", false},
  };
  // Only a whole final component counts, so "..a/" and ".hidden/" are ordinary names.
  for (const auto& [root, needs] : cases) EXPECT_EQ(RootNameNeedsResolving(root, PathStyle::Posix), needs) << root;
  EXPECT_TRUE(RootNameNeedsResolving("D:\\Music\\..\\", PathStyle::Windows));
  // A drive root has an empty name, yet that alone doesn't call for resolving.
  EXPECT_FALSE(RootNameNeedsResolving("D:\\", PathStyle::Windows));
}

}  // namespace
}  // namespace rivulist
