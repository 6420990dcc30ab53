#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace rivulist {

// What removing a stale playlist did.
enum class RemoveOutcome : std::uint8_t {
  Removed,  // removed, or already gone when its turn came
  Changed,  // no longer the file that was read; kept where it was
  Failed,   // kept; the reason says why
};

// Removes stale playlists from one playlist folder, each only while it is
// still the file that was read, with no call a file system may lack.
//
// A file is first renamed into a folder of the run's own (see
// MakeRunFolder), made when the first removal needs it. Nothing else renames
// into that folder, so a plain rename serves where the name must not be
// taken, and the file found there is the file moved whatever takes the
// playlist's name meanwhile. It is removed if its stamp (what the file
// system can tell: device and node, size, time) is the one read, or if only
// its time differs and it still holds the bytes read: FAT through FUSE gives
// a file the time of each rename. Any other file is moved back, never over anything: by a rename that refuses to
// replace where the system has one, and elsewhere (FAT and exFAT through
// FUSE) only once a look finds the name free. Should another file have
// taken the name meanwhile, both are kept, the one moved aside as
// `<name>.kept` beside it, and the removal fails saying so.
//
// For one thread at a time. The folder of its own goes when this goes;
// it stays only when a file could not be moved out of it, which the
// failure then says.
class Removal {
 public:
  Removal(PlaylistFolder& folder, std::uint64_t processNumber);
  Removal(const Removal&) = delete;
  Removal& operator=(const Removal&) = delete;
  ~Removal();

  // Removes `name` if it is still the regular file whose stamp is `read`
  // and whose bytes were `bytes`. A name already gone counts as removed.
  // Failed leaves `reason` saying why, in the system's words where it gave
  // any.
  RemoveOutcome Remove(const std::string& name, const FileStamp& read, std::string_view bytes, std::string& reason);

 private:
  bool IsTheFileRead(const std::string& held, const FileStamp& read, std::string_view bytes);
  RemoveOutcome PutBack(const std::string& held, const std::string& name, const std::string& failure,
                        std::string& reason);
  MoveResult MoveOut(const std::string& held, const std::string& target, std::string& reason);

  PlaylistFolder& folder_;
  const std::uint64_t processNumber_;
  std::unique_ptr<PlaylistFolder> runFolder_;
  std::string runFolderName_;
  // Why the folder of its own could not be made; it is not tried again.
  std::string runFolderFailure_;
  std::uint64_t nextHeld_ = 0;
};

}  // namespace rivulist
