#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/PathRules.h"

namespace rivulist {

inline constexpr std::string_view kPlaylistExtension = ".m3u8";
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kLineEnd = "\r\n";

// A name holding CR or LF cannot stand on one playlist line, so it is
// neither listed nor visited.
bool HoldsLineBreak(std::string_view name);

// Starts a playlist's bytes: `bytes` is emptied, then holds the UTF-8
// byte-order mark if one is wanted.
void BeginPlaylist(std::string& bytes, bool byteOrderMark);

// Appends a track's line, its path below the root, ended by CR LF. Players
// take a line that begins with '#' for a comment, so such a line is written
// as a path from the current folder ("./#1 Crush.mp3") instead.
void AppendPlaylistLine(std::string& bytes, std::string_view folderBelowRoot, std::string_view name, PathStyle style);

// The lines of a file that may be a playlist this program wrote: valid
// UTF-8, with or without the byte-order mark, at least one line, every line
// non-empty and ended by CR LF, none beginning with '#'. Anything else
// (a hand-made "#EXTM3U" playlist, a file edited with LF ends) gives
// nothing, so such a file is never taken for one of ours.
std::optional<std::vector<std::string_view>> OwnPlaylistLines(std::string_view bytes);

}  // namespace rivulist
