#include "shell/Action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/TempFolder.h"

namespace rivulist {
namespace {

using testing::TempFolder;

TEST(RunWindowAction, ShowsOneLinePerPlaylistAndSkipsNamesTooLongForTheWindow) {
  TempFolder tree;
  tree.File("Album/a.mp3");
  tree.File("Long/" + std::string(251, 'x') + ".mp3");  // 255 bytes: a track on the command line only
  tree.File("b.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  const std::string rootName = tree.path().filename().string();
  EXPECT_EQ(RunWindowAction(*fileSystem, {tree.str()}, "\r\n", false), "Album\r\n" + rootName + "\r\n");
  EXPECT_FALSE(tree.Exists("Long.m3u8"));
  EXPECT_EQ(tree.Read("Album.m3u8"), "Album/a.mp3\r\n") << "the platform chose no mark";
  EXPECT_EQ(RunWindowAction(*fileSystem, {tree.root() + "b.mp3"}, "\n", true), "");
  EXPECT_EQ(RunWindowAction(*fileSystem, {tree.str()}, "\n", true), "Album\n" + rootName + "\n");
  EXPECT_EQ(tree.Read("Album.m3u8"),
            "\xEF\xBB\xBF"
            "Album/a.mp3\r\n");
}

}  // namespace
}  // namespace rivulist
