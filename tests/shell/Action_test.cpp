/*
 * Checks how path arguments become folders to build and what a run reports about them. RootPath is
 * tested on strings alone, while RunAction, RunWindowAction and WhyNoFolder work through the
 * native file system on temporary trees. The playlists are then read back from disk, and the
 * labels from the log or the returned text.
 */
#include "shell/Action.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "tests/TempFolder.h"

namespace rivulist {
namespace {

using testing::TempFolder;

TEST(RootPath, KeepsOneTrailingSeparator) {
  struct Case {
    PathStyle style;
    std::string path, root;
  };
  // The style decides which characters separate. Of a run of trailing separators the first one
  // stays, so "D:\Music/\" keeps its slash, and a lone "/" stays the root. Dropping final dots
  // must spare "..", which names the parent folder and not a name with dots at its end.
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

TEST(RunAction, BuildsEveryFolderArgumentUnderOneLog) {
  TempFolder first, second;
  first.File("Album/a.mp3");
  first.File("x.mp3");
  second.File("b.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  const std::string firstName = first.path().filename().string();
  const std::string secondName = second.path().filename().string();
  // A folder, a file, a missing path, another folder, and the first folder again. The file and the
  // missing path add no label and do not stop the run, and the repeated folder is built and logged
  // a second time. Within a tree, "Album" is logged before the folder that holds it.
  const std::vector<std::string> paths = {first.str(), first.root() + "x.mp3", first.root() + "missing", second.root(),
                                          first.root()};
  LabelLog log;
  RunAction(*fileSystem, paths, {}, &log);
  EXPECT_EQ(log.labels(), (LogList{"Album", firstName, secondName, "Album", firstName}));
  // The literal is split because a hex escape takes every hex digit that follows: without the
  // break, the "b" of "b.mp3" would be read as part of \xBF.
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

TEST(RunWindowAction, ShowsOneLinePerPlaylistAndSkipsNamesTooLongForTheWindow) {
  TempFolder tree;
  tree.File("Album/a.mp3");
  tree.File("Long/" + std::string(251, 'x') + ".mp3");  // 255 bytes: a track on the command line only
  tree.File("b.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  const std::string rootName = tree.path().filename().string();
  EXPECT_EQ(RunWindowAction(*fileSystem, {tree.str()}, "\r\n", false), "Album\r\n" + rootName + "\r\n");
  // The folder's only track was skipped for its name, and a folder left without tracks gets no
  // playlist.
  EXPECT_FALSE(tree.Exists("Long.m3u8"));
  EXPECT_EQ(tree.Read("Album.m3u8"), "Album/a.mp3\r\n") << "the platform chose no mark";
  EXPECT_EQ(RunWindowAction(*fileSystem, {tree.root() + "b.mp3"}, "\n", true), "");
  EXPECT_EQ(RunWindowAction(*fileSystem, {tree.str()}, "\n", true), "Album\n" + rootName + "\n");
  // The mark now comes from the last argument. The "\n" separates only the returned labels; lines
  // inside the playlist still end in CRLF.
  EXPECT_EQ(tree.Read("Album.m3u8"),
            "\xEF\xBB\xBF"
            "Album/a.mp3\r\n");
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
  // An empty answer means the path is a folder. Links are followed, so the answer describes the
  // target: "linked" is a folder, "to-song" is not, and "dangling" does not exist. A path that
  // leads through a file, such as "song.mp3/inside", is reported as missing, not as "Not a
  // folder".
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
