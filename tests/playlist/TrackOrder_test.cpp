#include "playlist/TrackOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace rivulist {
namespace {

TEST(TrackSortKey, PadsTheLeadingRunToSixBytes) {
  struct Case {
    std::string name, key;
  };
  const Case cases[] = {
      {"01 Intro.mp3", "000001><01 Intro.mp3"},
      {"Bonus.wav", "000000><Bonus.wav"},
      {"1234567 a.mp3", "1234567><1234567 a.mp3"},  // a long run is kept whole
      {"1=2 Song.mp3", "0001=2><1=2 Song.mp3"},     // the run takes : ; < = > ?
      {"?<>.mp3", "000?<>><?<>.mp3"},
      {"123456", "123456><123456"},
      {"", "000000><"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrackSortKey(c.name), c.key) << c.name;
}

TEST(CompareTrackKeys, GivesTheSignOfTheOrder) {
  struct Case {
    std::string a, b;
    int sign;
  };
  const Case cases[] = {
      {"a", "b", -1},
      {"B", "a", 1},                // lowered before comparing
      {"ABC", "abc", 0},            // equal once lowered
      {"ab", "abc", -1},            // a prefix comes first
      {"\xE2\x84\xAA", "k", 0},     // Kelvin sign lowers to the one byte k
      {"a_", "aB", -1},             // '_' is below every lowered letter
      {"\xC3\xA9", "z", 1},         // bytes compare unsigned: é after z
      {"\xC3\x89", "\xC3\xA9", 0},  // É and é
      {"", "", 0},
  };
  for (const Case& c : cases) {
    const int order = CompareTrackKeys(c.a, c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a << " vs " << c.b;
  }
}

std::vector<std::string> SortedNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return CompareTrackKeys(TrackSortKey(a), TrackSortKey(b)) < 0;
  });
  return names;
}

TEST(CompareTrackKeys, OrdersTracksNaturally) {
  EXPECT_EQ(SortedNames({"10 End.flac", "2 Song.MP3", "Bonus.wav", "01 Intro.mp3"}),
            (std::vector<std::string>{"Bonus.wav", "01 Intro.mp3", "2 Song.MP3", "10 End.flac"}));
  // Past six digits the runs compare as text: the seventh byte '7' is below
  // the '>' that follows a six-digit run.
  EXPECT_EQ(SortedNames({"123456 b.mp3", "1234567 a.mp3"}),
            (std::vector<std::string>{"1234567 a.mp3", "123456 b.mp3"}));
  EXPECT_EQ(SortedNames({"Zebra.mp3", "apple.mp3", "Äpfel.mp3", "_intro.mp3"}),
            (std::vector<std::string>{"_intro.mp3", "apple.mp3", "Zebra.mp3", "Äpfel.mp3"}));
}

}  // namespace
}  // namespace rivulist
