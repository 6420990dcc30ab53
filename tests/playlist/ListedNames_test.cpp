#include "playlist/ListedNames.h"

#include <gtest/gtest.h>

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

TEST(ListedNames, AnEmptyListingHasNothing) {
  ListedNames names;
  names.Seal();
  EXPECT_EQ(names.Look("Album.m3u8"), NameSeen::Absent);
}

}  // namespace
}  // namespace rivulist
