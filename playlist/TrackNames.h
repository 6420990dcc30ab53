#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "playlist/PathRules.h"

namespace rivulist {

// The extensions of the audio and video files a playlist lists, in the order
// they are tried.
inline constexpr std::array<std::string_view, 11> kTrackExtensions = {".3gp", ".mp4", ".m4a",  ".oma", ".aa3", ".wma",
                                                                      ".mp3", ".wav", ".flac", ".dsf", ".dff"};

// True when a folder entry of this name is listed as a track: its name is
// shorter than `nameLengthLimit` bytes, fits on one line, and its extension
// is in the table regardless of ASCII case.
bool IsTrackName(std::string_view name, std::size_t nameLengthLimit, PathStyle style);

}  // namespace rivulist
