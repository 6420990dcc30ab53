#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rivulist {

// Lower-cases the capital letters of the scripts a music library is likely to
// hold (Latin, Greek, Cyrillic, Armenian, Georgian, Glagolitic, Coptic, Roman
// numerals, circled and fullwidth letters) with their simple lowercase
// mapping. Every other character, and every byte that is not part of a valid
// UTF-8 sequence, is copied unchanged.
std::string LowerUtf8(std::string_view text);

// Same as LowerUtf8, appending to `out` so a caller can reuse its buffer.
void AppendLowerUtf8(std::string_view text, std::string& out);

// CompareLoweredKeys(LowerUtf8(a), LowerUtf8(b)) (negative, zero or
// positive), lowering of either only what it takes to tell them apart: two
// names mostly differ within their first few bytes.
int CompareLowerUtf8(std::string_view a, std::string_view b);

// std::hash of LowerUtf8(text), lowered into a buffer of the thread's own:
// the key a name goes by where a folder may ignore case. Worked out once
// for each playlist and handed along to every question that needs it.
std::uint64_t LoweredHash(std::string_view text);

}  // namespace rivulist
