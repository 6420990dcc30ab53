#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rivulist {

// The bytes between a track's leading run and its name inside a sort key.
inline constexpr std::string_view kSortKeyJoint = "><";
// Leading runs shorter than this are padded with '0' so numbers compare by value.
inline constexpr size_t kSortKeyRunWidth = 6;

// The track's leading run of bytes '0'..'?' (digits and : ; < = > ?), padded on
// the left with '0' to six bytes, then "><", then the whole name. A longer
// run is kept whole.
std::string TrackSortKey(std::string_view name);

// Appends LowerUtf8(TrackSortKey(name)) to `out`, without building the
// unlowered key first.
void AppendLoweredTrackSortKey(std::string_view name, std::string& out);

// Orders two sort keys: negative, zero or positive. Both are lowered with
// LowerUtf8 and compared as unsigned bytes; a prefix comes first.
int CompareTrackKeys(std::string_view a, std::string_view b);

// CompareTrackKeys for keys that are already lowered, so a sort can lower
// each key once instead of at every comparison.
int CompareLoweredKeys(std::string_view a, std::string_view b);

// The order of tracks in a playlist: by lowered sort key, and names whose
// keys are equal (they lower alike) by their raw bytes, so a rerun on the
// same folder always gives the same playlist.
bool TrackComesFirst(std::string_view loweredKeyA, std::string_view nameA, std::string_view loweredKeyB,
                     std::string_view nameB);

// Where the track's leading run fits the padding, as it does in nearly every
// name, sets `head` to a number that orders as the key's padded run does and
// returns true: the rest of the key is then the joint and the lowered name.
bool TrackKeyHead(std::string_view name, std::uint64_t& head);

// TrackComesFirst for two tracks whose key heads are `headA` and `headB`,
// with no key built: the heads decide, or else the lowered names, lowered
// only as far as they are alike.
bool TrackComesFirstByHead(std::uint64_t headA, std::string_view nameA, std::uint64_t headB, std::string_view nameB);

}  // namespace rivulist
