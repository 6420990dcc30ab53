#include "shell/Action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/TempFolder.h"

namespace rivulist {
namespace {

using testing::TempFolder;

TEST(RunAction, BuildsEveryFolderArgumentUnderOneLog) {
  TempFolder first, second;
  first.File("Album/a.mp3");
  first.File("x.mp3");
  second.File("b.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  const std::string firstName = first.path().filename().string();
  const std::string secondName = second.path().filename().string();
  const std::vector<std::string> paths = {first.str(), first.root() + "x.mp3", first.root() + "missing",
                                          second.root(), first.root()};
  EXPECT_EQ(RunAction(*fileSystem, paths, {}), (LogList{"Album", firstName, secondName, "Album", firstName}));
  EXPECT_EQ(second.Read(secondName + ".m3u8"), "\xEF\xBB\xBF" "b.mp3\r\n");
}

TEST(RunAction, OnlyFilesAndMissingPathsWriteNothing) {
  TempFolder tree;
  tree.File("a.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  EXPECT_TRUE(RunAction(*fileSystem, {tree.root() + "a.mp3", tree.root() + "none", ""}, {}).empty());
  EXPECT_TRUE(tree.Playlists().empty());
}

}  // namespace
}  // namespace rivulist
