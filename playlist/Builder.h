#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace rivulist {

// The labels of the playlists written in one user action, in writing order.
using LogList = std::vector<std::string>;

// Folders one user action may visit, shared by every folder it names.
using FolderBudget = std::int32_t;
inline constexpr FolderBudget kFolderBudgetPerAction = 0xFFFFFF;

// Entries whose names are this many bytes or longer are never tracks.
inline constexpr std::size_t kCommandLineNameLimit = 65535;
inline constexpr std::size_t kWindowNameLimit = 255;

// Raised when a playlist cannot be created or written; the message is the
// one shown to the user.
class PlaylistError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BuildSettings {
  std::size_t nameLengthLimit = kCommandLineNameLimit;
  bool byteOrderMark = true;
};

// Writes one playlist into `root` for `folder` and every folder below it that
// directly holds tracks, deepest folders first and `folder` itself last, and
// appends one label per playlist to `log`. `root` and `folder` carry a
// trailing separator; the shell passes the same path as both. Each folder
// visited takes one unit of `budget`; none is visited once it is spent.
// Throws PlaylistError when a playlist cannot be created or written; the
// playlists written before stay.
void BuildPlaylists(FileSystem& fileSystem, LogList& log, const std::string& root, const std::string& folder,
                    FolderBudget& budget, const BuildSettings& settings);

}  // namespace rivulist
