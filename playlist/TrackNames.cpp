#include "playlist/TrackNames.h"

#include <algorithm>
#include <string>

namespace rivulist {

bool HoldsLineBreak(std::string_view name) { return name.find_first_of("\r\n") != std::string_view::npos; }

bool IsTrackName(std::string_view name, std::size_t nameLengthLimit, PathStyle style) {
  if (name.size() >= nameLengthLimit || HoldsLineBreak(name)) return false;
  const std::string_view extension = ExtensionPart(name, style);
  if (extension.empty()) return false;
  const std::string lowered = AsciiLower(extension);
  return std::find(kTrackExtensions.begin(), kTrackExtensions.end(), lowered) != kTrackExtensions.end();
}

}  // namespace rivulist
