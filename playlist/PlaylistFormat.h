#pragma once

#include <string>
#include <string_view>

#include "playlist/PathRules.h"

namespace rivulist {

inline constexpr std::string_view kPlaylistExtension = ".m3u8";
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kLineEnd = "\r\n";

// Starts a playlist's bytes: `bytes` is emptied, then holds the UTF-8
// byte-order mark if one is wanted.
void BeginPlaylist(std::string& bytes, bool byteOrderMark);

// Appends a track's line, its path below the root, ended by CR LF. Players
// take a line that begins with '#' for a comment, so such a line is written
// as a path from the current folder ("./#1 Crush.mp3") instead.
void AppendPlaylistLine(std::string& bytes, std::string_view folderBelowRoot, std::string_view name,
                        PathStyle style);

}  // namespace rivulist
