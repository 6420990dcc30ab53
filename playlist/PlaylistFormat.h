#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "playlist/PathRules.h"

namespace rivulist {

inline constexpr std::string_view kPlaylistExtension = ".m3u8";
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kLineEnd = "\r\n";

// The playlist's line for a track: its path below the root. Players take a
// line that begins with '#' for a comment, so such a line is written as a
// path from the current folder ("./#1 Crush.mp3") instead.
std::string PlaylistLine(std::string_view folderBelowRoot, std::string_view name, PathStyle style);

// Appends the track's line and its line end to the file's `bytes`, so a
// playlist can be built in one buffer without a string per line.
void AppendPlaylistLine(std::string& bytes, std::string_view folderBelowRoot, std::string_view name,
                        PathStyle style);

// The file's bytes: the optional UTF-8 byte-order mark, then every line
// ended by CR LF, the last one included.
std::string PlaylistBytes(const std::vector<std::string>& lines, bool byteOrderMark);

}  // namespace rivulist
