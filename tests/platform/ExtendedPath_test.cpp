#include "platform/ExtendedPath.h"

#include <gtest/gtest.h>

namespace rivulist {
namespace {

TEST(ExtendedPath, GivesTheExtendedFormOfEveryPath) {
  struct Case {
    const char* path;
    const char* current;  // the current folder
    const char* expected;
  };
  const Case cases[] = {
      // Drive roots and fully qualified paths.
      {"D:\\", "C:\\Work", "\\\\?\\D:\\"},
      {"d:\\Music\\", "C:\\Work", "\\\\?\\d:\\Music\\"},
      {"D:\\Music\\Album.m3u8", "", "\\\\?\\D:\\Music\\Album.m3u8"},
      {"D:\\Music\\*.*", "", "\\\\?\\D:\\Music\\*.*"},
      {"D:\\Music\\\xE6\x97\xA5\xE6\x9C\xAC\\", "", "\\\\?\\D:\\Music\\\xE6\x97\xA5\xE6\x9C\xAC\\"},
      // UNC.
      {"\\\\server\\share\\Music\\", "C:\\Work", "\\\\?\\UNC\\server\\share\\Music\\"},
      {"\\\\server\\share", "", "\\\\?\\UNC\\server\\share\\"},
      {"//server/share/Music/a.mp3", "", "\\\\?\\UNC\\server\\share\\Music\\a.mp3"},
      {"\\\\server\\share\\..\\..\\x", "", "\\\\?\\UNC\\server\\share\\x"},
      // `/` and repeated separators.
      {"D:/Music/Artist/", "", "\\\\?\\D:\\Music\\Artist\\"},
      {"D:\\Music\\\\Artist//Album", "", "\\\\?\\D:\\Music\\Artist\\Album"},
      // `.` and `..`, never above the root; a trailing separator stays, but
      // not after a closing dot.
      {"D:\\Music\\.\\Artist\\..\\Other\\", "", "\\\\?\\D:\\Music\\Other\\"},
      {"D:\\Music\\..\\..\\..\\x", "", "\\\\?\\D:\\x"},
      {"D:\\Music\\..", "", "\\\\?\\D:\\"},
      {"D:\\Music\\Artist\\.", "", "\\\\?\\D:\\Music\\Artist"},
      {"D:\\Music\\Artist\\..\\", "", "\\\\?\\D:\\Music\\"},
      {"D:\\Music\\...\\a..b", "", "\\\\?\\D:\\Music\\...\\a..b"},
      // The dots and spaces a path ends in are dropped, as Windows drops
      // them from a path the user types (`Only.` opens `Only`); the names
      // before them keep theirs, as a walk found them.
      {"D:\\Music\\Only.", "", "\\\\?\\D:\\Music\\Only"},
      {"D:\\Music\\Only ", "", "\\\\?\\D:\\Music\\Only"},
      {"D:\\Music\\Only. . ", "", "\\\\?\\D:\\Music\\Only"},
      {"D:\\Music\\a.b.", "", "\\\\?\\D:\\Music\\a.b"},
      {"Lists.", "C:\\Work", "\\\\?\\C:\\Work\\Lists"},
      {"D:Lists ", "C:\\Work", "\\\\?\\D:\\Lists"},
      {"D:\\Live...\\And Justice...\\1.mp3", "", "\\\\?\\D:\\Live...\\And Justice...\\1.mp3"},
      {"D:\\Music\\Only \\", "", "\\\\?\\D:\\Music\\Only \\"},
      {"D:\\Music\\CON.", "", "D:\\Music\\CON"},
      // Already extended, or a device path: as they are.
      {"\\\\?\\D:\\Music\\..\\x", "C:\\Work", "\\\\?\\D:\\Music\\..\\x"},
      {"\\\\?\\UNC\\server\\share\\x", "", "\\\\?\\UNC\\server\\share\\x"},
      {"\\\\.\\pipe\\x", "", "\\\\.\\pipe\\x"},
      // Relative paths, against the current folder.
      {".", "C:\\Work\\Music", "\\\\?\\C:\\Work\\Music"},
      {".\\", "C:\\Work\\Music", "\\\\?\\C:\\Work\\Music\\"},
      {"Album\\", "C:\\Work\\Music", "\\\\?\\C:\\Work\\Music\\Album\\"},
      {"..\\Other\\a.mp3", "C:\\Work\\Music\\", "\\\\?\\C:\\Work\\Other\\a.mp3"},
      {"Album", "C:\\", "\\\\?\\C:\\Album"},
      {"Album", "\\\\server\\share\\Music", "\\\\?\\UNC\\server\\share\\Music\\Album"},
      {"Album", "\\\\?\\C:\\Work", "\\\\?\\C:\\Work\\Album"},
      {"Album", "\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share\\Album"},
      // Rooted on the current drive or share.
      {"\\Music\\", "C:\\Work", "\\\\?\\C:\\Music\\"},
      {"/Music", "\\\\server\\share\\Work", "\\\\?\\UNC\\server\\share\\Music"},
      // Relative to a drive: its current folder when that is the current
      // one's, its root otherwise.
      {"c:Album", "C:\\Work", "\\\\?\\C:\\Work\\Album"},
      {"D:Album", "C:\\Work", "\\\\?\\D:\\Album"},
      {"D:", "C:\\Work", "\\\\?\\D:\\"},
      // Nothing to resolve against, or nothing at all: as given.
      {"Album", "", "Album"},
      {"Album", "Work", "Album"},
      {"", "C:\\Work", ""},
      // Reserved device names stay what Windows makes of them.
      {"D:\\Music\\CON.m3u8", "", "D:\\Music\\CON.m3u8"},
      {"Music/nul", "C:\\Work", "C:\\Work\\Music\\nul"},
      {"D:\\Music\\com1 .txt", "", "D:\\Music\\com1 .txt"},
      {"D:\\Music\\COM\xC2\xB9.m3u8", "", "D:\\Music\\COM\xC2\xB9.m3u8"},
      {"D:\\Music\\lpt\xC2\xB3", "", "D:\\Music\\lpt\xC2\xB3"},
      {"D:\\Music\\COM0.m3u8", "", "\\\\?\\D:\\Music\\COM0.m3u8"},
      {"D:\\Music\\CONSOLE.m3u8", "", "\\\\?\\D:\\Music\\CONSOLE.m3u8"},
      {"D:\\CON\\a.m3u8", "", "\\\\?\\D:\\CON\\a.m3u8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtendedPath(c.path, c.current), c.expected) << c.path << " in " << c.current;
  }
}

TEST(ExtendedPath, OnlyARelativePathNeedsTheCurrentFolder) {
  struct Case {
    const char* path;
    bool fullyQualified;
  };
  const Case cases[] = {
      {"D:\\", true}, {"D:/Music", true}, {"\\\\server\\share", true}, {"\\\\?\\D:\\x", true},
      {"D:", false},  {"D:Music", false}, {"\\Music", false},          {"Music", false},
      {".\\", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFullyQualifiedPath(c.path), c.fullyQualified) << c.path;
}

}  // namespace
}  // namespace rivulist
