#include "playlist/TrackNames.h"

#include <algorithm>
#include <string>

namespace rivulist {

// Runs for every entry of every folder. find_first_of would call memchr once
// per byte of the name; two scans for one byte each are far cheaper.
bool HoldsLineBreak(std::string_view name) {
  return name.find('\n') != std::string_view::npos || name.find('\r') != std::string_view::npos;
}

bool IsTrackName(std::string_view name, std::size_t nameLengthLimit, PathStyle style) {
  if (name.size() >= nameLengthLimit || HoldsLineBreak(name)) return false;
  const std::string_view extension = ExtensionPart(name, style);
  if (extension.empty()) return false;
  const std::string lowered = AsciiLower(extension);
  return std::find(kTrackExtensions.begin(), kTrackExtensions.end(), lowered) != kTrackExtensions.end();
}

}  // namespace rivulist
