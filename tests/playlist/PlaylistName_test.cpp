#include "playlist/PlaylistName.h"

#include <gtest/gtest.h>

#include <string>

namespace rivulist {
namespace {

TEST(PlaylistName, LabelsAndFileNamesInBothPathStyles) {
  struct Case {
    PathStyle style;
    const char* root;
    const char* folder;
    const char* label;
    const char* fileName;
  };
  const Case cases[] = {
      {PathStyle::Windows, "D:\\Music\\", "D:\\Music\\", "Music", "Music.m3u8"},
      {PathStyle::Windows, "D:\\Music\\", "D:\\Music\\Artist\\Album\\", "Artist\\Album", "Artist_Album.m3u8"},
      {PathStyle::Windows, "D:/Music/", "D:/Music/", "Music", "Music.m3u8"},
      {PathStyle::Windows, "D:/Music/", "D:/Music/Artist\\Album\\", "Artist\\Album", "Artist_Album.m3u8"},
      // A drive root has no name: its own playlist is ".m3u8" in it.
      {PathStyle::Windows, "D:\\", "D:\\", "", ".m3u8"},
      {PathStyle::Windows, "D:\\", "D:\\A\\B\\", "A\\B", "A_B.m3u8"},
      {PathStyle::Posix, "/srv/Music/", "/srv/Music/", "Music", "Music.m3u8"},
      {PathStyle::Posix, "/srv/Music/", "/srv/Music/A/B/", "A/B", "A_B.m3u8"},
      // On POSIX a backslash and a colon are ordinary name bytes.
      {PathStyle::Posix, "/srv/Music/", "/srv/Music/AC\\DC/Live: 1/", "AC\\DC/Live: 1", "AC\\DC_Live: 1.m3u8"},
      {PathStyle::Posix, "/", "/", "", ".m3u8"},
      {PathStyle::Posix, "/", "/A/", "A", "A.m3u8"},
  };
  for (const Case& c : cases) {
    const bool isRoot = std::string(c.root) == c.folder;
    const std::string label = PlaylistLabel(c.root, c.folder, RootName(c.root, c.style), c.style);
    EXPECT_EQ(label, c.label) << c.folder;
    EXPECT_EQ(PlaylistFileName(label, isRoot, c.style), c.fileName) << c.folder;
  }
}

TEST(PlaylistName, OnlyDotAndDotDotNeedTheResolvedName) {
  const std::pair<const char*, bool> cases[] = {
      {"./", true}, {"../", true}, {"/srv/x/../", true}, {"/srv/Music/", false}, {"..a/", false}, {".hidden/", false},
  };
  for (const auto& [root, needs] : cases) EXPECT_EQ(RootNameNeedsResolving(root, PathStyle::Posix), needs) << root;
  EXPECT_TRUE(RootNameNeedsResolving("D:\\Music\\..\\", PathStyle::Windows));
  EXPECT_FALSE(RootNameNeedsResolving("D:\\", PathStyle::Windows));
}

}  // namespace
}  // namespace rivulist
