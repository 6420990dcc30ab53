#pragma once

#include <string_view>

namespace rivulist {

// The order a file manager shows folders in, for the subfolders a playlist
// gathers: every run of digits compared by its value wherever it stands
// ("CD2" before "CD10", "Disc 9" before "Disc 10", "9 Live" before "10 Best"),
// the rest by its lowered bytes (as tracks are lowered), and names that still
// compare equal ("cd1" and "CD1", "CD01" and "CD1") by their raw bytes. Tracks
// keep their own order, where only a leading number counts.
bool FolderComesFirst(std::string_view a, std::string_view b);

}  // namespace rivulist
