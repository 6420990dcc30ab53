#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/FileBytes.h"
#include "playlist/LowerUtf8.h"

namespace rivulist {

// What the caller's own listing of the playlist folder showed at a name, so
// that a run need not ask again for every playlist. A listing may be a
// moment old; the replacement checks what it relies on, or asks anyway.
enum class NameSeen : std::uint8_t {
  Unknown,      // not listed, or listed as something other than a regular file
  Absent,       // no entry by that name, nor by one differing only in case
  RegularFile,  // a regular file by exactly that name
};

// What writing a playlist did, or would do.
enum class WriteOutcome : std::uint8_t {
  Created,       // there was no file of that name
  Replaced,      // a file of that name held other bytes
  Unchanged,     // it already held exactly these bytes and was not touched
  CannotCreate,  // it may not or cannot be created or replaced
  WriteFailed,   // writing the new bytes failed; the old file is as it was
  // No file on this system can bear the name (CON on Windows): the playlist
  // is passed over, said as an error, and the run goes on.
  NameRefused,
};

// A playlist whose new bytes wait in a temporary file of the run's staging
// folder, not yet in place. Whatever is not put in place is removed when
// this goes, so no path (an error, a stop) leaves a temporary file behind.
class StagedPlaylist {
 public:
  StagedPlaylist() = default;
  StagedPlaylist(std::string name, WriteOutcome outcome, std::string reason = {});
  // `nameLock`, when given, is held while the temporary file is renamed.
  StagedPlaylist(PlaylistFolder* staging, std::mutex* nameLock, std::string name, WriteOutcome outcome,
                 std::string temporaryName);
  StagedPlaylist(StagedPlaylist&& other) noexcept;
  StagedPlaylist& operator=(StagedPlaylist&& other) noexcept;
  ~StagedPlaylist();

  const std::string& name() const { return name_; }
  // LoweredHash(name()), as the replacement was given it.
  std::uint64_t loweredHash() const { return loweredHash_; }
  WriteOutcome outcome() const { return outcome_; }
  // The system's words for a failure ("File name too long"), or empty.
  const std::string& reason() const { return reason_; }
  // True while a temporary file waits to be put in place.
  bool pending() const { return !temporaryName_.empty(); }
  // While pending, PlaylistDigest of the bytes waiting.
  const BytesDigest& digest() const { return digest_; }

  // Renames the temporary file over the name, so a reader sees the old
  // bytes or the new ones and never a mix. On failure the outcome becomes
  // WriteFailed, the reason says why and the old file is as it was.
  void PutInPlace();

 private:
  void Discard();

  PlaylistFolder* staging_ = nullptr;
  std::mutex* nameLock_ = nullptr;
  std::string name_;
  std::uint64_t loweredHash_ = 0;
  WriteOutcome outcome_ = WriteOutcome::Unchanged;
  std::string temporaryName_;
  std::string reason_;
  BytesDigest digest_;
  friend class Replacement;
};

// Replaces playlists in one playlist folder for one run, each whole or not
// at all: it compares the new bytes with the old file, and unless they are
// equal writes them to a temporary file that is then renamed over the name.
//
// The temporary files are made in a staging folder of the run's own (see
// MakeRunFolder), made when the first one is needed, holding one subfolder for
// each thread that stages at once. Files made in different folders are made
// side by side (each folder has its own lock); only the renames into the
// playlist folder take turns. The staging folder is removed when this goes,
// so a run leaves it behind only when it is killed.
//
// Safe to use from several threads. It outlives every StagedPlaylist it
// returns.
class Replacement {
 public:
  // `folder` may be null when the playlist folder could not be opened;
  // every playlist then cannot be created, for `reason`. `processNumber`
  // names the staging folder (FileSystem::ProcessNumber).
  Replacement(PlaylistFolder* folder, std::uint64_t processNumber, std::string reason = {});
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();

  // Compares `bytes` with the file `name`, through a read-only open that
  // follows no link. Unless they are equal, writes them to a new temporary
  // file, created exclusively and carrying the old file's owner and
  // permissions. No comparison meets a rename onto the same name, in any
  // case of its letters. Anything at `name` that
  // is not a regular file, or a file this user may not replace, is
  // CannotCreate and is never opened for writing; an unchanged playlist
  // needs no permission at all. `seen` is what the caller's listing showed
  // at `name`.
  // `compare` false writes them without reading the old file first, for a
  // file whose bytes as read are known not to be what is there.
  StagedPlaylist Stage(const std::string& name, std::string_view bytes, NameSeen seen, bool compare = true) {
    return Stage(name, LoweredHash(name), std::span<const std::string_view>(&bytes, 1), seen, compare);
  }
  // The same for bytes in pieces, one after another, so a playlist that
  // gathers a whole library need not be copied into one buffer first.
  // `loweredHash` is LoweredHash(name), worked out once by a caller that
  // needs it too; the staged playlist carries it on.
  // `asItIs`, when given, is the file as ReadAsItIs read it a moment ago:
  // bytes equal to those are unchanged without a second read.
  StagedPlaylist Stage(const std::string& name, std::uint64_t loweredHash, std::span<const std::string_view> pieces,
                       NameSeen seen, bool compare = true, const PlaylistAsItIs* asItIs = nullptr);

  // Reads the playlist `name` as it is, as Stage would open it to compare,
  // `seen` being what the caller's listing showed there; not found when
  // nothing, or nothing that could be a playlist, is there.
  PlaylistAsItIs ReadAsItIs(const std::string& name, std::uint64_t loweredHash, NameSeen seen);

  // Whether the folder takes names equal but for case as one name (FAT,
  // exFAT, NTFS on Windows, most shares): asked of the folder once, by a
  // file made in the staging folder and looked for in another case.
  bool IgnoresCase();

 private:
  // A subfolder of the staging folder, used by one thread at a time.
  struct ThreadFolder {
    std::unique_ptr<PlaylistFolder> folder;
    std::uint64_t nextFile = 0;
  };

  StagedPlaylist Compare(const std::string& name, std::uint64_t loweredHash, std::span<const std::string_view> pieces,
                         NameSeen seen, bool compare);
  bool Existing(const std::string& name, NameSeen seen, std::unique_ptr<FileToRead>& old, std::string& reason);
  StagedPlaylist Write(const std::string& name, std::span<const std::string_view> pieces, WriteOutcome outcome,
                       const FileOwnership& old, std::mutex& nameLock);
  ThreadFolder* TakeThreadFolder(std::string& reason);
  void GiveBack(ThreadFolder* threadFolder);
  bool MakeOpenedRunFolder(std::string& reason);

  PlaylistFolder* const folder_;
  const std::uint64_t processNumber_;
  const std::string reason_;
  std::mutex mutex_;
  std::unique_ptr<PlaylistFolder> staging_;
  // Why the staging folder could not be made; it is not tried again.
  std::string stagingFailure_;
  std::vector<std::unique_ptr<ThreadFolder>> threadFolders_;
  std::vector<ThreadFolder*> free_;
  std::array<std::mutex, 256> nameLocks_;
  // 0 not asked yet, 1 exact, 2 ignores case.
  std::atomic<int> ignoresCase_ = 0;
};

}  // namespace rivulist
