#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PathStyle.h"

namespace rivulist {

// Paths of folders, as every operation here takes them, end in a separator
// ("/music/" or "D:\music\"): the shell adds it once to each folder the user
// names, and the walk builds every other folder path from those.

// What a listing already knows about an entry. `Unknown` (a link, or a file
// system that does not say) needs IsDirectory to tell.
enum class EntryType : std::uint8_t { File, Directory, Unknown };

struct FolderEntry {
  std::string name;
  EntryType type = EntryType::Unknown;
  // Hidden, system or volume-label entries on Windows; dot-names on POSIX.
  // Such entries are never visited as subfolders.
  bool hidden = false;
  // A symbolic link, junction or other reparse point: the folder it leads to
  // may be one the walk is already inside.
  bool link = false;
};

// Identifies a folder independent of the path it was reached by, so a walk
// can notice that a link led it back to a folder it is already inside.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  bool known = false;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

struct FolderListing {
  // Set by the caller: when given, only entries it keeps are stored, so a
  // folder of 200,000 names the caller has no use for costs no memory.
  std::function<bool(std::string_view name, EntryType type)> keep;
  // Set by the caller: the folder this one was reached from, when known. A
  // folder on another file system than that one is not entered when it is
  // a system's own (proc, sysfs and the like), which holds no music.
  FolderIdentity above;
  // Known when the listing could tell it for free; otherwise ask IdentityOf.
  FolderIdentity identity;
  // Every entry except "." and ".." (and those `keep` refuses), in the order
  // the file system gives.
  std::vector<FolderEntry> entries;
  // When the listing failed: the system's words for why, or empty when the
  // folder was passed over on purpose (a system's own file system).
  std::string failure;
};

// What the caller's own listing of the playlist folder showed at a name, so
// that a run need not ask again for every playlist. A listing may be a
// moment old; an implementation checks what it relies on, or asks anyway.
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
};

// Tells one file from another, and from itself once its bytes change: the
// file (device and node, or the volume's serial and the file's ID), its
// size and the time its bytes last changed.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// What removing a stale playlist did.
enum class RemoveOutcome : std::uint8_t {
  Removed,  // removed, or already gone when its turn came
  Changed,  // no longer the file that was read; kept where it was
  Failed,   // kept; the reason says why
};

class PlaylistFolder;

// A playlist whose new bytes wait in a temporary file beside its name, not
// yet in place. Whatever is not put in place is removed when this goes, so
// no path (an error, a stop) leaves a temporary file behind.
class StagedPlaylist {
 public:
  StagedPlaylist() = default;
  StagedPlaylist(PlaylistFolder* folder, std::string name, WriteOutcome outcome, std::string temporaryName = {},
                 std::string reason = {});
  StagedPlaylist(StagedPlaylist&& other) noexcept;
  StagedPlaylist& operator=(StagedPlaylist&& other) noexcept;
  ~StagedPlaylist();

  const std::string& name() const { return name_; }
  WriteOutcome outcome() const { return outcome_; }
  // The system's words for a failure ("File name too long"), or empty.
  const std::string& reason() const { return reason_; }
  // True while a temporary file waits to be put in place.
  bool pending() const { return !temporaryName_.empty(); }

  // Renames the temporary file over the name, so a reader sees the old
  // bytes or the new ones and never a mix. On failure the outcome becomes
  // WriteFailed, the reason says why and the old file is as it was.
  void PutInPlace();

 private:
  void Discard();

  PlaylistFolder* folder_ = nullptr;
  std::string name_;
  WriteOutcome outcome_ = WriteOutcome::Unchanged;
  std::string temporaryName_;
  std::string reason_;
};

// The folder that receives the playlists of one root, opened once so that
// every playlist of the run lands in that folder even when its path comes to
// name another while the run goes on. Safe to use from several threads.
class PlaylistFolder {
 public:
  virtual ~PlaylistFolder() = default;

  // Compares `bytes` with the file `name` in this folder, through a
  // read-only open that follows no link. Unless they are equal, or
  // `writeTemporary` is false (a dry run), writes them to a new temporary
  // file beside it: hidden, created exclusively, carrying the old file's
  // permissions. Anything at `name` that is not a regular file, or a file
  // this user may not replace, is CannotCreate and is never opened for
  // writing. `seen` is what the caller's listing showed at `name`.
  virtual StagedPlaylist Stage(const std::string& name, std::string_view bytes, bool writeTemporary, NameSeen seen) = 0;

  // For StagedPlaylist: renames `temporaryName` over `name`, or says why not.
  virtual bool Rename(const std::string& temporaryName, const std::string& name, std::string& reason) = 0;
  // For StagedPlaylist: removes a temporary file that is not put in place.
  virtual void Remove(const std::string& temporaryName) = 0;

  // The three below serve the removal of stale playlists.

  // Reads the whole of `name` in this folder into `bytes`, its stamp into
  // `stamp`, and returns true. Looks before it opens, following no link,
  // and opens only a regular file: a FIFO or device at the name is never
  // opened. Returns false (bytes in no set state) when it is not a regular file,
  // is larger than `maxBytes`, or cannot be read.
  virtual bool ReadSmallFile(const std::string& name, std::size_t maxBytes, std::string& bytes, FileStamp& stamp) = 0;

  // Removes `name` from this folder if it is still the regular file whose
  // stamp is `read`. The file is first moved aside to a hidden name of the
  // run, never over anything, so the file checked is the file removed
  // whatever takes the name meanwhile; any other file is moved back and
  // kept (Changed). A link at the name is neither followed nor removed. A
  // name already gone counts as removed. Failed leaves `reason` saying why.
  virtual RemoveOutcome RemoveFile(const std::string& name, const FileStamp& read, std::string& reason) = 0;

  // False only when the system says nothing is at `path`, a path below this
  // folder (no leading separator, no drive, no ".."); a link counts as
  // something even when it leads nowhere, and a path that cannot be told
  // (no permission) counts as existing.
  virtual bool Holds(const std::string& path) = 0;
};

// Everything the playlist builder asks of the operating system; abstract so a
// test can stand in where a real disk cannot produce a case. Every operation
// may be called from several threads at once.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The path style of this file system's paths.
  virtual PathStyle Style() const = 0;

  // Fills `listing` with the folder's entries and returns true, or returns
  // false (entries unspecified) when the folder cannot be listed or is not
  // to be entered; `listing.failure` then says why.
  virtual bool ListFolder(const std::string& folder, FolderListing& listing) = 0;

  // The folder's identity, or an unknown one when it cannot be told. Asked
  // only where a listing left it unknown and a link is involved.
  virtual FolderIdentity IdentityOf(const std::string& folder) = 0;

  // True when the path exists and is a directory, links followed.
  virtual bool IsDirectory(const std::string& path) = 0;

  // False only when the system says nothing is at the path; a link counts
  // as something even when it leads nowhere, and a path that cannot be
  // told (no permission) counts as existing.
  virtual bool Exists(const std::string& path) = 0;

  // Opens the folder to write playlists into, or returns null when it
  // cannot be opened; `reason` then says why.
  virtual std::unique_ptr<PlaylistFolder> OpenPlaylistFolder(const std::string& folder, std::string& reason) = 0;

  // The absolute form of an existing path with links and "." or ".." resolved,
  // or empty when it cannot be resolved.
  virtual std::string ResolvedPath(const std::string& path) = 0;
};

// The file system of the platform the program was built for.
std::unique_ptr<FileSystem> MakeNativeFileSystem();

}  // namespace rivulist
