#include "playlist/TrackOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "playlist/LowerUtf8.h"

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

// Names that tell apart a comparison that lowers only what it must from one
// that lowers both names whole: case that differs only past the first eight
// bytes, a character of more than one byte at, before and across the eighth,
// one whose lower case is shorter (the Kelvin sign), bytes that are no
// character, prefixes, and runs that pad alike but are not alike.
const std::vector<std::string> kTrickyNames = {
    "01 Intro.mp3",
    "01 intro.mp3",
    "01 Intro.MP3",
    "01 IntroX.mp3",
    "01 Intro",
    "1 Intro.mp3",
    "001 Intro.mp3",
    "01 intrO.mp3",
    "Abcdefgh",
    "abcdefgh",
    "ABCDEFGHi",
    "abcdefgh\xC3\x89",
    "abcdefg\xC3\x89",
    "abcdefg\xC3\xA9",
    "abcdef\xC3\xA9z",
    "\xC3\x89"
    "cho.mp3",
    "\xC3\xA9"
    "cho.mp3",
    "echo.mp3",
    "Echo.mp3",
    "\xE2\x84\xAAilo.mp3",
    "kilo.mp3",
    "Kilo.mp3",
    "kil\xE2\x84\xAA",
    "\xFF\xFE"
    "bad.mp3",
    "\xFF"
    "bad.mp3",
    "a\x80"
    "b",
    "A\x80"
    "B",
    "",
    "0",
    "000000",
    "123456 six.mp3",
    "12345 five.mp3",
    "1=2 Song.mp3",
    "1:2 Song.mp3",
    "?<> odd.mp3",
    "12 \xCE\xA8\xCF\x85\xCF\x87\xCE\xAE",
    "12 \xCF\x88\xCF\x85\xCF\x87\xCE\xAE",
    "Zebra.mp3",
    "_intro.mp3",
    "Track 10.flac",
    "Track 9.flac",
    "05 A Long Title Of A Track.mp3",
    "05 a long title of a track.MP3",
    "05 a long title of a track.mp3 ",
};

TEST(CompareLowerUtf8, AgreesWithComparingTheWholeLoweredNames) {
  for (const std::string& a : kTrickyNames) {
    for (const std::string& b : kTrickyNames) {
      const int whole = CompareLoweredKeys(LowerUtf8(a), LowerUtf8(b));
      EXPECT_EQ(CompareLowerUtf8(a, b), whole) << a << " vs " << b;
    }
  }
}

TEST(TrackComesFirstByHead, OrdersAsTheWholeKeysDo) {
  std::size_t withHeads = 0;
  for (const std::string& a : kTrickyNames) {
    for (const std::string& b : kTrickyNames) {
      std::uint64_t headA = 0, headB = 0;
      if (!TrackKeyHead(a, headA) || !TrackKeyHead(b, headB)) continue;
      ++withHeads;
      const bool byKeys = TrackComesFirst(LowerUtf8(TrackSortKey(a)), a, LowerUtf8(TrackSortKey(b)), b);
      EXPECT_EQ(TrackComesFirstByHead(headA, a, headB, b), byKeys) << a << " vs " << b;
    }
  }
  EXPECT_EQ(withHeads, kTrickyNames.size() * kTrickyNames.size());
}

TEST(TrackKeyHead, IsLeftOutWhereTheRunIsLongerThanThePadding) {
  std::uint64_t head = 0;
  EXPECT_TRUE(TrackKeyHead("123456 six.mp3", head));
  EXPECT_FALSE(TrackKeyHead("1234567 seven.mp3", head));
  EXPECT_FALSE(TrackKeyHead("1234567", head));
}

}  // namespace
}  // namespace rivulist
