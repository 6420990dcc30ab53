#include "playlist/LowerUtf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzInput.h"

namespace {

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing past U+10FFFF. Written apart from LowerUtf8's decoder on purpose.
bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t c;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      length = 2, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4, c = b & 0x07;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::size_t CodePoints(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string lowered = rivulist::LowerUtf8(text);

  // Lowering never grows text by more than half, which the output sizing
  // relies on, and leaves no ASCII capital behind.
  FUZZ_CHECK(2 * lowered.size() <= 3 * text.size());
  for (const char c : lowered) FUZZ_CHECK(c < 'A' || c > 'Z');
  // Well-formed text stays well-formed with as many characters; malformed
  // bytes pass through, so malformed text stays malformed.
  FUZZ_CHECK(IsValidUtf8(lowered) == IsValidUtf8(text));
  if (IsValidUtf8(text)) FUZZ_CHECK(CodePoints(lowered) == CodePoints(text));
  // Lower-case forms have no lower-case forms of their own.
  FUZZ_CHECK(rivulist::LowerUtf8(lowered) == lowered);

  // Appending keeps what the buffer held and adds exactly the lowered text.
  const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
  std::string buffer(text.substr(0, split));
  rivulist::AppendLowerUtf8(text, buffer);
  FUZZ_CHECK(std::string_view(buffer).substr(0, split) == text.substr(0, split));
  FUZZ_CHECK(std::string_view(buffer).substr(split) == lowered);
  return 0;
}
