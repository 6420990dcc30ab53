#pragma once

#include <string>
#include <string_view>

namespace rivulist {

// Windows speaks UTF-16 and the program UTF-8; these convert at the edge,
// just before a call into the system and as soon as a name comes back.

// UTF-8 to UTF-16. Bytes that are not UTF-8 become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);

// UTF-16 to UTF-8. A unit that cannot be converted (an unpaired surrogate)
// becomes "?".
std::string Utf8FromWide(std::wstring_view text);

}  // namespace rivulist
