#include "playlist/PathRules.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzInput.h"

namespace {

using rivulist::PathStyle;

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The bytes that end a name part in this style; the drive colon counts too.
bool HoldsNameEnd(std::string_view text, PathStyle style) {
  for (const char c : text) {
    if (rivulist::IsSeparator(c, style) || (style == PathStyle::Windows && c == ':')) return true;
  }
  return false;
}

void Check(std::string_view path, PathStyle style) {
  const std::string_view name = rivulist::LastNamePart(path, style);
  FUZZ_CHECK(EndsWith(path, name));
  FUZZ_CHECK(!HoldsNameEnd(name, style));
  // It is the longest such suffix: the byte before it, if any, ends a part.
  if (name.size() < path.size()) FUZZ_CHECK(HoldsNameEnd(path.substr(path.size() - name.size() - 1, 1), style));

  const std::string_view extension = rivulist::ExtensionPart(path, style);
  FUZZ_CHECK(EndsWith(path, extension));
  if (!extension.empty()) {
    FUZZ_CHECK(extension[0] == '.');
    FUZZ_CHECK(extension.find('.', 1) == std::string_view::npos);
    FUZZ_CHECK(!HoldsNameEnd(extension, style));
    // It lies inside the last name part, and a separator never stands just
    // before its dot: a dot-name such as ".mp3" has no extension.
    FUZZ_CHECK(EndsWith(name, extension));
    FUZZ_CHECK(extension.size() < path.size());
    FUZZ_CHECK(!rivulist::IsSeparator(path[path.size() - extension.size() - 1], style));
  } else {
    // No extension: the last name has no dot past its first byte.
    FUZZ_CHECK(name.size() <= 1 || name.find('.', 1) == std::string_view::npos);
  }

  const std::string withSeparator = rivulist::WithTrailingSeparator(path, style);
  FUZZ_CHECK(!withSeparator.empty() && rivulist::IsSeparator(withSeparator.back(), style));
  FUZZ_CHECK(withSeparator.size() - path.size() <= 1 && withSeparator.compare(0, path.size(), path) == 0);
  FUZZ_CHECK(rivulist::LastNamePart(withSeparator, style).empty());
  const std::string_view without = rivulist::WithoutTrailingSeparator(withSeparator, style);
  FUZZ_CHECK(path.empty() || without == path || without.size() + 1 == path.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  Check(path, PathStyle::Posix);
  Check(path, PathStyle::Windows);
  return 0;
}
