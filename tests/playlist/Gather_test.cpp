// Playlists that gather their subfolders: a whole album of discs, an artist
// or the library in one list.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/Builder.h"
#include "tests/LabelledBuild.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

using testing::TempFolder;

std::map<std::string, std::string> Gathered(const TempFolder& tree, std::vector<std::string> made,
                                            LogList* labels = nullptr, unsigned jobs = 1) {
  for (const std::string& file : made) tree.File(file);
  BuildSettings settings;
  settings.byteOrderMark = false;
  settings.includeSubfolders = true;
  settings.jobs = jobs;
  const auto fileSystem = MakeNativeFileSystem();
  LogList log;
  FolderBudget budget = kFolderBudgetPerAction;
  testing::BuildLabelled(*fileSystem, log, tree.root(), budget, settings);
  if (labels != nullptr) *labels = log;
  std::map<std::string, std::string> playlists;
  for (const auto& entry : std::filesystem::directory_iterator(tree.path())) {
    if (entry.path().extension() == ".m3u8")
      playlists[entry.path().filename().string()] = tree.Read(entry.path().filename().string());
  }
  return playlists;
}

TEST(Gather, EachPlaylistListsItsTracksThenItsSubfoldersInFileManagerOrder) {
  struct Case {
    std::vector<std::string> files;  // made in this order, which the system may list in any
    std::map<std::string, std::string> playlists;
  };
  const Case cases[] = {
      // Discs by their numbers' values, not by the tracks' rule.
      {{"Album/CD10/1.mp3", "Album/CD2/1.mp3", "Album/CD1/1.mp3", "Album/CD1/2.mp3"},
       {{"Album.m3u8", "Album/CD1/1.mp3\r\nAlbum/CD1/2.mp3\r\nAlbum/CD2/1.mp3\r\nAlbum/CD10/1.mp3\r\n"},
        {"Album_CD1.m3u8", "Album/CD1/1.mp3\r\nAlbum/CD1/2.mp3\r\n"},
        {"Album_CD2.m3u8", "Album/CD2/1.mp3\r\n"},
        {"Album_CD10.m3u8", "Album/CD10/1.mp3\r\n"},
        {"ROOT.m3u8", "Album/CD1/1.mp3\r\nAlbum/CD1/2.mp3\r\nAlbum/CD2/1.mp3\r\nAlbum/CD10/1.mp3\r\n"}}},
      // An artist's own tracks first, then its albums; the root's, then all.
      {{"Artist/B Album/1.mp3", "Artist/A Album/1.mp3", "Artist/intro.mp3", "top.mp3", "Other/9 Live/x.flac",
        "Other/10 Best/y.flac"},
       {{"Artist.m3u8", "Artist/intro.mp3\r\nArtist/A Album/1.mp3\r\nArtist/B Album/1.mp3\r\n"},
        {"Artist_A Album.m3u8", "Artist/A Album/1.mp3\r\n"},
        {"Artist_B Album.m3u8", "Artist/B Album/1.mp3\r\n"},
        {"Other.m3u8", "Other/9 Live/x.flac\r\nOther/10 Best/y.flac\r\n"},
        {"Other_9 Live.m3u8", "Other/9 Live/x.flac\r\n"},
        {"Other_10 Best.m3u8", "Other/10 Best/y.flac\r\n"},
        {"ROOT.m3u8",
         "top.mp3\r\nArtist/intro.mp3\r\nArtist/A Album/1.mp3\r\nArtist/B Album/1.mp3\r\nOther/9 Live/x.flac\r\n"
         "Other/10 Best/y.flac\r\n"}}},
      // No track anywhere below: no playlist; a hidden folder is not walked.
      {{"Empty/Sub/cover.jpg", ".hidden/x.mp3", "A/1.mp3"}, {{"A.m3u8", "A/1.mp3\r\n"}, {"ROOT.m3u8", "A/1.mp3\r\n"}}},
  };
  for (const Case& c : cases) {
    for (const unsigned jobs : {1u, 16u}) {
      TempFolder tree;
      std::map<std::string, std::string> expected;
      const std::string rootName = tree.path().filename().string();
      for (const auto& [name, bytes] : c.playlists) expected[name == "ROOT.m3u8" ? rootName + ".m3u8" : name] = bytes;
      LogList labels;
      EXPECT_EQ(Gathered(tree, c.files, &labels, jobs), expected) << c.files.front() << ", " << jobs << " jobs";
      // Deepest first, the root last, as without the option.
      ASSERT_FALSE(labels.empty());
      EXPECT_EQ(labels.back(), rootName);
      EXPECT_EQ(labels.size(), expected.size());
    }
  }
}

}  // namespace
}  // namespace rivulist
