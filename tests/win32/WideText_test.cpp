/*
 * Checks the conversions between wide text and UTF-8: well-formed text must come through in both
 * directions, while malformed text is tried one way only, as each direction has its own
 * replacement character.
 */
#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <string>

namespace rivulist {
namespace {

TEST(WideText, ConvertsEveryPlaneBothWays) {
  const std::pair<std::wstring, std::string> cases[] = {
      {L"", ""},
      {L"D:\\Music\\Artist", "D:\\Music\\Artist"},
      {L"\u00C9t\u00E9", "\xC3\x89t\xC3\xA9"},
      {L"\u65E5\u672C\u8A9E", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {L"\U0001F3B5 \U00020BB7", "\xF0\x9F\x8E\xB5 \xF0\xA0\xAE\xB7"},  // astral: a surrogate pair each
  };
  for (const auto& [wide, utf8] : cases) {
    EXPECT_EQ(Utf8FromWide(wide), utf8) << utf8;
    EXPECT_EQ(WideFromUtf8(utf8), wide) << utf8;
  }
}

TEST(WideText, AnUnpairedSurrogateBecomesAQuestionMark) {
  // In the last case 0xD800 is followed by another high surrogate, so it alone becomes `?`, and
  // 0xD83C still pairs with 0xDFB5.
  const std::pair<std::wstring, std::string> cases[] = {
      {std::wstring(L"a") + wchar_t(0xD800) + L"b", "a?b"},
      {std::wstring(L"a") + wchar_t(0xDC00), "a?"},
      {std::wstring(1, wchar_t(0xDBFF)), "?"},
      {std::wstring() + wchar_t(0xDC00) + wchar_t(0xD800), "??"},  // a pair in the wrong order is two strays
      {std::wstring() + wchar_t(0xD800) + wchar_t(0xD83C) + wchar_t(0xDFB5), "?\xF0\x9F\x8E\xB5"},
  };
  for (const auto& [wide, utf8] : cases) EXPECT_EQ(Utf8FromWide(wide), utf8) << utf8;
}

TEST(WideText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // The literal is split because `\xFFb` would be read as one longer hex escape.
  EXPECT_EQ(WideFromUtf8("a\xFF"
                         "b"),
            L"a\uFFFDb");
  EXPECT_EQ(WideFromUtf8("\xC3"), L"\uFFFD");
}

}  // namespace
}  // namespace rivulist
