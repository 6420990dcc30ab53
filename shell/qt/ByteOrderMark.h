#pragma once

namespace rivulist {

// Whether a playlist starts with the byte-order mark unless an option says
// otherwise. Most Linux players (VLC 3.0, MPD, MPlayer, GNOME's playlist
// parser) read the mark as part of the first track's path, and lose it.
inline constexpr bool kByteOrderMarkByDefault = false;

}  // namespace rivulist
