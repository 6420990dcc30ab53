#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rivulist {

// One change the system reported in a watched folder.
struct FolderChange {
  enum class Kind : std::uint8_t {
    Arrived,   // `path` was made, or moved in
    Modified,  // `path` was written and closed, or its attributes changed
    Left,      // `path` was removed, or moved away
    Itself,    // the watched folder itself was removed, moved or had its attributes changed
    Ended,     // the watch ended of itself (its folder is gone or unmounted); its id is free
    Lost,      // the system dropped changes: nothing `watch` saw (every watch, when 0) can be trusted since
  };
  Kind kind = Kind::Modified;
  std::uint64_t watch = 0;  // as Add gave it
  // Below the watched folder, with the system's separator: an entry's name,
  // or, where a watch covers the subfolders, a path ("Album\\01.mp3"). Empty
  // for Itself, Ended and Lost.
  std::string path;
};

enum class WatchAdded : std::uint8_t {
  Added,
  LimitReached,  // the system watches no more folders for this user
  Failed,        // the reason says why
};

// Tells of changes in folders as the system sees them (inotify on Linux,
// ReadDirectoryChangesW on Windows). The changes are collected on a thread
// of its own as they come, so none is lost while its caller is busy, and
// handed out by Wait. Safe to use from several threads.
class ChangeWatch {
 public:
  virtual ~ChangeWatch() = default;

  // Whether a watch on a folder also sees every folder below it (Windows),
  // or only the folder's own entries (Linux), each subfolder then needing a
  // watch of its own.
  virtual bool CoversSubfolders() const = 0;

  // Starts watching `folder` (a path as every operation takes it, with its
  // trailing separator) and gives the watch's id. A folder watched already,
  // by this path or another, keeps its id.
  virtual WatchAdded Add(const std::string& folder, std::uint64_t& id, std::string& reason) = 0;

  // Stops the watch; changes it saw before may still be handed out.
  virtual void Remove(std::uint64_t id) = 0;

  // Appends the changes collected since the last call to `changes`; when
  // there are none, waits up to `timeout` for the first.
  virtual void Wait(std::chrono::milliseconds timeout, std::vector<FolderChange>& changes) = 0;

  // The system's limit LimitReached met, as the user would change it
  // ("fs.inotify.max_user_watches, 8192"); empty where there is none.
  virtual std::string Limit() const = 0;
};

// The system's watch; null, with the reason, when it cannot be had.
std::unique_ptr<ChangeWatch> MakeChangeWatch(std::string& reason);

}  // namespace rivulist
