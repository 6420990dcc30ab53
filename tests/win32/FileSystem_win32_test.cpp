#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "tests/win32/ScratchFolder.h"

namespace rivulist {
namespace {

using testing::ScratchFolder;

const char kCjkFolder[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";   // 日本語
const char kAstralFile[] = "\xF0\x9F\x8E\xB5 Song.flac";             // U+1F3B5 Song.flac

TEST(Win32FileSystem, ListsEveryEntryWithTheAttributesFromTheListing) {
  ScratchFolder tree;
  for (const char* folder : {"Plain", "Hidden", "System", "ReadOnly", "Both"}) tree.Folder(folder);
  tree.Folder(kCjkFolder);
  tree.File("hidden.mp3");
  tree.File(kAstralFile);
  tree.File("README");
  tree.Attributes("Hidden", FILE_ATTRIBUTE_HIDDEN);
  tree.Attributes("System", FILE_ATTRIBUTE_SYSTEM);
  tree.Attributes("ReadOnly", FILE_ATTRIBUTE_READONLY);
  tree.Attributes("Both", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  tree.Attributes("hidden.mp3", FILE_ATTRIBUTE_HIDDEN);

  const auto fileSystem = MakeNativeFileSystem();
  FolderListing listing;
  ASSERT_TRUE(fileSystem->ListFolder(tree.root(), listing));
  std::map<std::string, std::tuple<EntryType, bool>> seen;
  for (const FolderEntry& entry : listing.entries) seen[entry.name] = {entry.type, entry.hidden};
  const std::map<std::string, std::tuple<EntryType, bool>> expected = {
      {"Plain", {EntryType::Directory, false}},    {"Hidden", {EntryType::Directory, true}},
      {"System", {EntryType::Directory, true}},    {"ReadOnly", {EntryType::Directory, false}},
      {"Both", {EntryType::Directory, true}},      {kCjkFolder, {EntryType::Directory, false}},
      {"hidden.mp3", {EntryType::File, true}},     {kAstralFile, {EntryType::File, false}},
      {"README", {EntryType::File, false}},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(listing.entries.size(), expected.size()) << "each entry once, without . and ..";
}

TEST(Win32FileSystem, AFolderThatCannotBeListedGivesNoListing) {
  ScratchFolder tree;
  tree.File("file.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  FolderListing listing;
  EXPECT_FALSE(fileSystem->ListFolder(tree.root() + "missing\\", listing));
  EXPECT_FALSE(fileSystem->ListFolder(tree.root() + "file.mp3\\", listing));
}

TEST(Win32FileSystem, IsDirectory) {
  ScratchFolder tree;
  tree.Folder(std::string(kCjkFolder) + "\\Album");
  tree.File("a.mp3");
  tree.Folder("Hidden");
  tree.Attributes("Hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  const std::pair<std::string, bool> cases[] = {
      {tree.str(), true},
      {tree.root(), true},
      {tree.root() + kCjkFolder + "\\Album", true},
      {tree.root() + kCjkFolder + "/Album", true},
      {tree.root() + "Hidden", true},
      {tree.root() + "a.mp3", false},
      {tree.root() + "a.mp3\\", false},
      {tree.root() + "missing", false},
      {"", false},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const auto& [path, expected] : cases) EXPECT_EQ(fileSystem->IsDirectory(path), expected) << path;
}

FILETIME LastWriteTime(const ScratchFolder& tree, const std::string& relative) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  EXPECT_TRUE(::GetFileAttributesExW(tree.Native(relative).c_str(), GetFileExInfoStandard, &data));
  return data.ftLastWriteTime;
}

void SetOldWriteTime(const ScratchFolder& tree, const std::string& relative) {
  const HANDLE file = ::CreateFileW(tree.Native(relative).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const FILETIME old = {0x12345600, 0x01D00000};  // a day in 2014
  EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &old));
  ::CloseHandle(file);
}

TEST(Win32FileSystem, WritesCreatesReplacesAndLeavesEqualFilesAlone) {
  ScratchFolder tree;
  const auto fileSystem = MakeNativeFileSystem();
  const std::string path = tree.root() + kCjkFolder + ".m3u8";
  EXPECT_EQ(fileSystem->WriteWholeFile(path, "first version\r\n"), WriteOutcome::Written);
  EXPECT_EQ(tree.Read(std::string(kCjkFolder) + ".m3u8"), "first version\r\n");

  SetOldWriteTime(tree, std::string(kCjkFolder) + ".m3u8");
  const FILETIME before = LastWriteTime(tree, std::string(kCjkFolder) + ".m3u8");
  EXPECT_EQ(fileSystem->WriteWholeFile(path, "first version\r\n"), WriteOutcome::Unchanged);
  const FILETIME after = LastWriteTime(tree, std::string(kCjkFolder) + ".m3u8");
  EXPECT_EQ(CompareFileTime(&before, &after), 0) << "an equal playlist keeps its time stamp";

  EXPECT_EQ(fileSystem->WriteWholeFile(path, "short\r\n"), WriteOutcome::Written);
  EXPECT_EQ(tree.Read(std::string(kCjkFolder) + ".m3u8"), "short\r\n") << "the old tail is cut off";
  EXPECT_EQ(fileSystem->WriteWholeFile(path, "a longer version\r\n"), WriteOutcome::Written);
  EXPECT_EQ(tree.Read(std::string(kCjkFolder) + ".m3u8"), "a longer version\r\n");
  EXPECT_EQ(fileSystem->WriteWholeFile(path, ""), WriteOutcome::Written);
  EXPECT_EQ(tree.Read(std::string(kCjkFolder) + ".m3u8"), "");
}

TEST(Win32FileSystem, RefusesPlaylistsItMayNotReplace) {
  struct Case {
    const char* what;
    DWORD attributes;  // of an existing playlist; 0: a folder stands there
  };
  const Case cases[] = {
      {"read-only", FILE_ATTRIBUTE_READONLY},
      {"hidden", FILE_ATTRIBUTE_HIDDEN},
      {"system", FILE_ATTRIBUTE_SYSTEM},
      {"folder", 0},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) {
    ScratchFolder tree;
    if (c.attributes == 0) {
      tree.Folder("Album.m3u8");
    } else {
      tree.File("Album.m3u8", "kept\r\n");
      tree.Attributes("Album.m3u8", c.attributes);
    }
    EXPECT_EQ(fileSystem->WriteWholeFile(tree.root() + "Album.m3u8", "new\r\n"), WriteOutcome::CannotCreate) << c.what;
    if (c.attributes != 0) {
      EXPECT_EQ(tree.Read("Album.m3u8"), "kept\r\n") << c.what;
    }
  }
  ScratchFolder tree;
  EXPECT_EQ(fileSystem->WriteWholeFile(tree.root() + "missing\\Album.m3u8", "new\r\n"), WriteOutcome::CannotCreate);
}

TEST(Win32FileSystem, ResolvesDotsAgainstTheCurrentFolder) {
  ScratchFolder tree;
  tree.Folder("Album\\Disc");
  wchar_t saved[MAX_PATH];
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(tree.Native("Album").c_str()));
  const auto fileSystem = MakeNativeFileSystem();
  const std::string album = tree.root() + "Album";
  EXPECT_EQ(fileSystem->ResolvedPath("."), album);
  EXPECT_EQ(fileSystem->ResolvedPath(".\\"), album + "\\");
  EXPECT_EQ(fileSystem->ResolvedPath("Disc\\.."), album);
  ::SetCurrentDirectoryW(saved);
}

}  // namespace
}  // namespace rivulist
