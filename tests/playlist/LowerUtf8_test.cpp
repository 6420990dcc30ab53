#include "playlist/LowerUtf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivulist {
namespace {

using namespace std::string_view_literals;

struct Case {
  const char* name;
  std::string_view input;
  std::string_view expected;
};

// Escaped bytes are split from following text ("\xC3" "A") because a hex
// escape would otherwise swallow the hex digits after it.
constexpr Case kCases[] = {
    {"empty", ""sv, ""sv},
    {"ascii sentence", "Hello, World 42!"sv, "hello, world 42!"sv},
    {"ascii neighbours of A-Z stay", "@AZ[`az{"sv, "@az[`az{"sv},
    {"embedded nul", "A\0B"sv, "a\0b"sv},
    {"latin-1 capitals", "ÄÖÜÀÞ"sv, "äöüàþ"sv},
    {"sharp s, multiplication and division signs stay", "ß×÷"sv, "ß×÷"sv},
    {"Y with diaeresis U+0178 maps below its block", "Ÿ"sv, "ÿ"sv},
    {"titlecase digraph U+01C5", "ǅ"sv, "ǆ"sv},
    {"dotted capital I becomes plain i", "İstanbul"sv, "istanbul"sv},
    {"capital I is always plain i", "ISTANBUL"sv, "istanbul"sv},
    {"U+023A grows from two to three bytes", "Ⱥ"sv, "ⱥ"sv},
    {"greek sigma has no final form", "ΣΟΦΟΣ"sv, "σοφοσ"sv},
    {"greek with tonos and theta symbol", "Άϴ"sv, "άθ"sv},
    {"greek extended", "Ἀᾼ"sv, "ἀᾳ"sv},
    {"cyrillic", "МОСКВА Ёж"sv, "москва ёж"sv},
    {"armenian", "ԱՖ"sv, "աֆ"sv},
    {"georgian asomtavruli U+10A0", "Ⴀ"sv, "ⴀ"sv},
    {"latin extended additional", "ḀỸ"sv, "ḁỹ"sv},
    {"capital sharp s U+1E9E", "ẞ"sv, "ß"sv},
    {"kelvin sign shrinks to one byte", "200\u212A"sv, "200k"sv},
    {"ohm sign", "\u2126"sv, "ω"sv},
    {"angstrom sign", "\u212B"sv, "å"sv},
    {"roman numeral twelve", "Ⅻ"sv, "ⅻ"sv},
    {"roman numeral reversed one hundred", "Ↄ"sv, "ↄ"sv},
    {"circled letters", "ⒶⓏ"sv, "ⓐⓩ"sv},
    {"glagolitic", "Ⰰ"sv, "ⰰ"sv},
    {"latin extended-c shrinks to two bytes", "Ɫ"sv, "ɫ"sv},
    {"coptic", "Ⲁ"sv, "ⲁ"sv},
    {"fullwidth", "ＡＺ"sv, "ａｚ"sv},
    {"lowercase letters stay", "äσжⓐａ"sv, "äσжⓐａ"sv},

    // Capitals with a lowercase mapping outside the lowered ranges.
    {"greek heta U+0370 stays", "Ͱ"sv, "Ͱ"sv},
    {"georgian U+10C7 stays", "Ⴧ"sv, "Ⴧ"sv},
    {"georgian mtavruli stays", "Ა"sv, "Ა"sv},
    {"cherokee stays", "Ꭰ"sv, "Ꭰ"sv},
    {"greek U+1FC8 stays", "Ὲ"sv, "Ὲ"sv},
    {"glagolitic U+2C2F stays", "Ⱟ"sv, "Ⱟ"sv},
    {"coptic U+2CF2 stays", "Ⳳ"sv, "Ⳳ"sv},
    {"cyrillic extended-b stays", "Ꙁ"sv, "Ꙁ"sv},
    {"deseret astral capital stays", "\U00010400"sv, "\U00010400"sv},

    // Invalid UTF-8 is copied byte for byte, and decoding resumes right after
    // the offending byte.
    {"lone continuation byte", "\x80"sv, "\x80"sv},
    {"lone continuation before a capital",
     "\x80"
     "Ä"sv,
     "\x80"
     "ä"sv},
    {"truncated two-byte sequence at end", "A\xC3"sv, "a\xC3"sv},
    {"truncated two-byte sequence before ascii",
     "\xC3"
     "A"sv,
     "\xC3"
     "a"sv},
    {"truncated three-byte sequence at end", "\xE2\x84"sv, "\xE2\x84"sv},
    {"truncated three-byte sequence before ascii",
     "\xE2\x84"
     "A"sv,
     "\xE2\x84"
     "a"sv},
    {"truncated lead before a valid capital",
     "\xE2"
     "Ä"sv,
     "\xE2"
     "ä"sv},
    {"overlong nul", "\xC0\x80"sv, "\xC0\x80"sv},
    {"overlong A", "\xC1\x81"sv, "\xC1\x81"sv},
    {"overlong three-byte", "\xE0\x80\x80"sv, "\xE0\x80\x80"sv},
    {"overlong three-byte A", "\xE0\x81\x81"sv, "\xE0\x81\x81"sv},
    {"overlong four-byte", "\xF0\x80\x81\x81"sv, "\xF0\x80\x81\x81"sv},
    {"encoded surrogate", "\xED\xA0\x80"sv, "\xED\xA0\x80"sv},
    {"above U+10FFFF", "\xF4\x90\x80\x80"sv, "\xF4\x90\x80\x80"sv},
    {"lead byte F5", "\xF5\x80\x80\x80"sv, "\xF5\x80\x80\x80"sv},
    {"byte FF", "\xFF"sv, "\xFF"sv},
    {"largest code point stays", "\xF4\x8F\xBF\xBF"sv, "\xF4\x8F\xBF\xBF"sv},
    {"invalid bytes mixed with capitals",
     "X\xFF"
     "Ä\xC0"
     "B\xED\xA0\x80"
     "Σ"sv,
     "x\xFF"
     "ä\xC0"
     "b\xED\xA0\x80"
     "σ"sv},
};

TEST(LowerUtf8Test, LowersMappedCapitalsAndCopiesEverythingElse) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A literal is followed by its terminating nul, which would hide a read
    // past the end; an exactly sized copy lets a sanitizer build see it.
    const std::vector<char> bytes(c.input.begin(), c.input.end());
    EXPECT_EQ(LowerUtf8(std::string_view(bytes.data(), bytes.size())), std::string(c.expected));
  }
}

// ASCII is lowered several bytes at a time where it runs long enough: every
// byte below 0x80, in every place of such a run, alone or with a character
// that is not ASCII in any place beside it, lowers as it does alone.
TEST(LowerUtf8Test, EveryAsciiByteLowersAloneAsInALongRun) {
  constexpr std::size_t kRun = 17;
  const auto alone = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (int byte = 0; byte < 0x80; ++byte) {
    const char c = static_cast<char>(byte);
    for (std::size_t at = 0; at < kRun; ++at) {
      // kRun + 1 stands for no such character at all.
      for (std::size_t where = 0; where <= kRun + 1; ++where) {
        std::string input(kRun, 'Q');
        std::string expected(kRun, 'q');
        input[at] = c;
        expected[at] = alone(c);
        if (where <= kRun) {
          input.insert(where, "\u00C4");
          expected.insert(where, "\u00E4");
        }
        const std::vector<char> bytes(input.begin(), input.end());
        ASSERT_EQ(LowerUtf8(std::string_view(bytes.data(), bytes.size())), expected)
            << "byte " << byte << " at " << at << ", \u00C4 at " << where;
      }
    }
  }
}

TEST(LowerUtf8Test, AppendKeepsExistingContent) {
  std::string out = "Prefix Ä/";
  AppendLowerUtf8("ÉCOLE", out);
  EXPECT_EQ(out, "Prefix Ä/école");
  AppendLowerUtf8(
      "\xC3"
      "Z",
      out);
  EXPECT_EQ(out,
            "Prefix Ä/école\xC3"
            "z");
  AppendLowerUtf8("", out);
  EXPECT_EQ(out,
            "Prefix Ä/école\xC3"
            "z");
}

std::string EncodeUtf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Decodes `s` only if it is exactly one character in its shortest encoding,
// so a malformed or doubled result from the lowering is caught.
std::optional<char32_t> DecodeSingle(const std::string& s) {
  if (s.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (s.size() != length) return std::nullopt;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  }
  if (EncodeUtf8(c) != s) return std::nullopt;
  return c;
}

TEST(LowerUtf8Test, EveryCharacterLowersToOneWellFormedCharacter) {
  std::string lowered;
  std::string lowered_twice;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string input = EncodeUtf8(c);
    lowered.clear();
    AppendLowerUtf8(input, lowered);
    const std::optional<char32_t> decoded = DecodeSingle(lowered);
    ASSERT_TRUE(decoded.has_value()) << "U+" << std::hex << unsigned{c};
    ASSERT_FALSE(*decoded >= 0xD800 && *decoded <= 0xDFFF) << "U+" << std::hex << unsigned{c};
    // A lowercase letter has no lowercase mapping of its own.
    lowered_twice.clear();
    AppendLowerUtf8(lowered, lowered_twice);
    ASSERT_EQ(lowered_twice, lowered) << "U+" << std::hex << unsigned{c};
    if (c >= 0x10000) {
      ASSERT_EQ(lowered, input) << "U+" << std::hex << unsigned{c};
    }
  }
}

}  // namespace
}  // namespace rivulist
