#pragma once

#include <cstdint>
#include <memory>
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

// Raised when the settings' stop flag ends a run: no playlist after it is
// put in place, and nothing the run staged is left behind.
class RunStopped : public std::runtime_error {
 public:
  RunStopped() : std::runtime_error("interrupted") {}
};

// The message a failed playlist is reported with ("Unable to create file
// \"<path>\""), for CannotCreate and WriteFailed; empty for the others.
std::string FailureMessage(WriteOutcome outcome, const std::string& path);

// The folder that receives one root's playlists, opened once per root: every
// write of the run, and any pruning after it, goes to the folder that was
// opened, whatever its path comes to name meanwhile.
struct PlaylistTarget {
  std::unique_ptr<PlaylistFolder> folder;  // null when it could not be opened
  std::string reason;                      // then says why
};
PlaylistTarget OpenPlaylistTarget(FileSystem& fileSystem, const std::string& root);

// Writes one playlist into `root` for the root and every folder below it
// that directly holds tracks, deepest folders first and the root itself
// last, and appends one label per playlist to `log`. `root` ends in a
// separator. Each folder visited takes one unit of `budget`; none is
// visited once it is spent. Each playlist replaces its old file whole, or
// leaves it as it was. `observer`, if given, hears of every folder visited,
// every folder that could not be listed and every playlist.
// Throws PlaylistError when a playlist cannot be created or written; the
// playlists written before it stay, and none after it is put in place (on a
// share, but for the renames already in flight when a rename itself fails).
// Throws RunStopped the same way once the settings' stop flag is set; the
// renames already in flight then land, each whole.
void BuildPlaylists(FileSystem& fileSystem, LogList& log, const std::string& root, FolderBudget& budget,
                    const BuildSettings& settings, BuildObserver* observer = nullptr);
// The same, into `target`, which the caller opened for `root` and keeps.
void BuildPlaylists(FileSystem& fileSystem, const PlaylistTarget& target, LogList& log, const std::string& root,
                    FolderBudget& budget, const BuildSettings& settings, BuildObserver* observer = nullptr);

}  // namespace rivulist
