#include "playlist/Run.h"

#include <gtest/gtest.h>

#include <filesystem>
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
  const std::vector<std::string> paths = {first.str(), first.root() + "x.mp3", first.root() + "missing", second.root(),
                                          first.root()};
  LabelLog log;
  RunAction(*fileSystem, paths, {}, &log);
  EXPECT_EQ(log.labels(), (LogList{"Album", firstName, secondName, "Album", firstName}));
  EXPECT_EQ(second.Read(secondName + ".m3u8"),
            "\xEF\xBB\xBF"
            "b.mp3\r\n");
}

TEST(RunAction, OnlyFilesAndMissingPathsWriteNothing) {
  TempFolder tree;
  tree.File("a.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  LabelLog log;
  RunAction(*fileSystem, {tree.root() + "a.mp3", tree.root() + "none", ""}, {}, &log);
  EXPECT_TRUE(log.labels().empty());
  EXPECT_TRUE(tree.Playlists().empty());
}

TEST(WhyNoFolder, SaysWhatAnArgumentIsInstead) {
  TempFolder tree;
  tree.File("song.mp3");
  tree.Folder("日本/Älbum");
  std::filesystem::create_symlink(tree.path() / "gone", tree.path() / "dangling");
  std::filesystem::create_symlink(tree.path() / "日本", tree.path() / "linked");
  std::filesystem::create_symlink(tree.path() / "song.mp3", tree.path() / "to-song");
  struct Case {
    std::string path;
    std::string why;
  };
  const Case cases[] = {
      {tree.str(), ""},
      {tree.root() + "日本/Älbum/", ""},
      {tree.root() + "linked", ""},
      {tree.root() + "Muisc", "No such file or directory"},
      {tree.root() + "Muisc/deeper", "No such file or directory"},
      {"", "No such file or directory"},
      {tree.root() + "dangling", "No such file or directory"},
      {tree.root() + "song.mp3", "Not a folder"},
      {tree.root() + "to-song", "Not a folder"},
      {tree.root() + "song.mp3/inside", "No such file or directory"},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) EXPECT_EQ(WhyNoFolder(*fileSystem, c.path), c.why) << c.path;
}

}  // namespace
}  // namespace rivulist
