#include "playlist/TrackNames.h"

#include <algorithm>
#include <string>

#include "playlist/PlaylistFormat.h"

namespace rivulist {

bool IsTrackName(std::string_view name, std::size_t nameLengthLimit, PathStyle style) {
  if (name.size() >= nameLengthLimit || HoldsLineBreak(name)) return false;
  const std::string_view extension = ExtensionPart(name, style);
  if (extension.empty()) return false;
  const std::string lowered = AsciiLower(extension);
  return std::find(kTrackExtensions.begin(), kTrackExtensions.end(), lowered) != kTrackExtensions.end();
}

}  // namespace rivulist
