#include "playlist/ListedNames.h"

#include <gtest/gtest.h>

#include <string>

namespace rivulist {
namespace {

TEST(ListedNames, SaysAbsentOnlyWhenNoNameMatchesInAnyCase) {
  ListedNames names;
  names.Add("Album.m3u8", EntryType::File);
  names.Add("Folder.m3u8", EntryType::Directory);
  names.Add("Link.m3u8", EntryType::Unknown);
  names.Add("Ärger Ω.m3u8", EntryType::File);
  names.Seal();
  const std::pair<const char*, NameSeen> cases[] = {
      {"Album.m3u8", NameSeen::RegularFile},
      // A folder that ignores case holds this name too, as another file.
      {"album.m3u8", NameSeen::Unknown},
      {"ALBUM.M3U8", NameSeen::Unknown},
      {"Folder.m3u8", NameSeen::Unknown},
      {"folder.m3u8", NameSeen::Unknown},
      {"Link.m3u8", NameSeen::Unknown},
      {"Ärger Ω.m3u8", NameSeen::RegularFile},
      {"ärger ω.m3u8", NameSeen::Unknown},
      {"Other.m3u8", NameSeen::Absent},
      {"Album.m3u", NameSeen::Absent},
      {"", NameSeen::Absent},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(names.Look(name), expected) << name;
}

// However many names there are, each one listed is seen as listed, and
// names never listed are mostly told absent (two names may share a hash).
TEST(ListedNames, EveryListedNameIsSeenAtAnySize) {
  for (const int count : {1, 2, 3, 255, 256, 257, 70000}) {
    ListedNames names;
    for (int i = 0; i < count; ++i) {
      names.Add("Album " + std::to_string(i) + ".m3u8", i % 2 == 0 ? EntryType::File : EntryType::Unknown);
    }
    names.Seal();
    int seenWrongly = 0;
    for (int i = 0; i < count; ++i) {
      const std::string name = "Album " + std::to_string(i) + ".m3u8";
      EXPECT_EQ(names.Look(name), i % 2 == 0 ? NameSeen::RegularFile : NameSeen::Unknown) << count << ": " << name;
      EXPECT_NE(names.Look("album " + std::to_string(i) + ".M3U8"), NameSeen::Absent) << count << ": " << name;
      if (names.Look("Single " + std::to_string(i) + ".m3u8") != NameSeen::Absent) ++seenWrongly;
    }
    EXPECT_LE(seenWrongly, 1) << count;
  }
}

TEST(ListedNames, AnEmptyListingHasNothing) {
  ListedNames names;
  names.Seal();
  EXPECT_EQ(names.Look("Album.m3u8"), NameSeen::Absent);
}

}  // namespace
}  // namespace rivulist
