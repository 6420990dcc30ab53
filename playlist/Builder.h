#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/BuildObserver.h"
#include "playlist/BuildSettings.h"
#include "playlist/Replacement.h"

namespace rivulist {

// The labels of the playlists written in one user action, in writing order.
using LogList = std::vector<std::string>;

// Folders one user action may visit, shared by every folder it names.
using FolderBudget = std::int32_t;
inline constexpr FolderBudget kFolderBudgetPerAction = 0xFFFFFF;

// Raised when a playlist cannot be created or written. The message is the
// one shown to the user; the reason is the system's words for the cause,
// for those who can be shown more ("File name too long"), or empty.
class PlaylistError : public std::runtime_error {
 public:
  PlaylistError(const std::string& message, std::string reason)
      : std::runtime_error(message), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// The message a failed playlist is reported with ("Unable to create file
// \"<path>\""), for CannotCreate and WriteFailed; empty for the others.
std::string FailureMessage(WriteOutcome outcome, const std::string& path);

// Writes one playlist into `root` for `folder` and every folder below it that
// directly holds tracks, deepest folders first and `folder` itself last, and
// appends one label per playlist to `log`. `root` and `folder` end in a
// separator; the shell passes the same path as both. Each folder visited
// takes one unit of `budget`; none is visited once it is spent. Each
// playlist replaces its old file whole, or leaves it as it was. `observer`,
// if given, hears of every folder visited and every playlist.
// Throws PlaylistError when a playlist cannot be created or written; the
// playlists written before it stay, and none after it is put in place.
void BuildPlaylists(FileSystem& fileSystem, LogList& log, const std::string& root, const std::string& folder,
                    FolderBudget& budget, const BuildSettings& settings, BuildObserver* observer = nullptr);

}  // namespace rivulist
