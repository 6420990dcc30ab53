#pragma once

#include <cstddef>
#include <climits>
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

// The names of a listing's entries, end to end in blocks that stay where
// they are when the listing moves: a folder's names cost an allocation or
// two rather than one each, made and freed together, which on a rerun of
// 600,000 tracks is much of the walk's own time.
class ListedNameStore {
 public:
  // Room for `bytes` more in one block, so the names of one read of a
  // folder stand together.
  void Reserve(std::size_t bytes);
  // A copy of `name`, valid while the store lives and is not cleared.
  std::string_view Keep(std::string_view name);
  void Clear();

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

struct FolderEntry {
  // In its listing's `names`, or text that outlives the entry.
  std::string_view name;
  EntryType type = EntryType::Unknown;
  // Hidden, system or volume-label entries on Windows; dot-names on POSIX.
  // Such entries are never visited as subfolders.
  bool hidden = false;
  // A symbolic link, junction or other reparse point: the folder it leads to
  // may be one the walk is already inside.
  bool link = false;
  // The time its bytes last changed, as FileStamp's, where the listing tells
  // it for free (Windows); otherwise kTimeUnknown and PlaylistFolder::
  // ModifiedTime asks.
  std::int64_t modified = kTimeUnknown;
  static constexpr std::int64_t kTimeUnknown = INT64_MIN;
};

// Identifies a folder independent of the path it was reached by, so a walk
// can notice that a link led it back to a folder it is already inside.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  bool known = false;
  // Not known, but for its device: a folder the system opened on its
  // parent's mount, which was asked nothing more.
  bool deviceOnly = false;
  bool DeviceKnown() const { return known || deviceOnly; }
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// Where a folder's bytes live, as far as the number of threads that keep it
// busy goes: a share or a file system in user space answers each request
// after a round trip, a local disk at once.
enum class StorageKind : std::uint8_t { Local, Remote };

class PlaylistFolder;

struct FolderListing {
  // Set by the caller: when given, only entries it keeps are stored, so a
  // folder of 200,000 names the caller has no use for costs no memory.
  std::function<bool(std::string_view name, EntryType type)> keep;
  // Set by the caller: the folder this one was reached from, when known. A
  // folder on another file system than that one is not entered when it is
  // a system's own (proc, sysfs and the like), which holds no music.
  FolderIdentity above;
  // Set by the caller: keep the folder open in `open`, so that its
  // subfolders and files are opened relative to it rather than by their
  // whole paths.
  bool keepOpen = false;
  // Set by the caller: the run waits on this listing alone (the root's),
  // so a large one is read on a thread of its own while what was read is
  // taken in.
  bool readAhead = false;
  // The folder, open, when asked for and not too many are open already; it
  // stays open while anyone holds it.
  std::shared_ptr<PlaylistFolder> open;
  // Known when the listing could tell it for free; otherwise ask IdentityOf.
  FolderIdentity identity;
  // Every entry except "." and ".." (and those `keep` refuses), in the order
  // the file system gives.
  std::vector<FolderEntry> entries;
  ListedNameStore names;
  // When the listing failed: the system's words for why, or empty when the
  // folder was passed over on purpose (a system's own file system).
  std::string failure;
};

// What a look at a name found; no link is followed.
enum class NameKind : std::uint8_t {
  Absent,    // nothing by that name
  File,      // a regular file
  NotAFile,  // a folder, link, device, FIFO or socket
};

// The marks Windows keeps on a file beside its rights; a system that keeps
// no such marks reports none.
struct FileMarks {
  bool readOnly = false;
  bool hidden = false;
  bool system = false;
};

// The system's words for an access it refuses ("Permission denied", "Access
// is denied"), for a refusal made on its behalf.
std::string AccessDeniedText();

// The owner, group and permission bits of a file, where the system has them.
struct FileOwnership {
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;
  bool known = false;
  // Owned by the user this process acts as; told of a file this run made
  // (FileToWrite::Ownership).
  bool mine = false;
};

// How a change of a file's owner or permission bits went, as the system
// answered it.
enum class ChangeOutcome : std::uint8_t {
  Changed,
  NotSupported,  // the file system has no such call (ENOSYS, EOPNOTSUPP)
  NotPermitted,  // the system refused this user (EPERM)
  Failed,        // any other error; the reason says why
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

// What a rename between a playlist folder and a folder of the run's own did.
enum class MoveResult : std::uint8_t {
  Moved,
  Absent,       // nothing was at the name to move
  Taken,        // something is at the target, and it was kept
  Unsupported,  // the system cannot rename without replacing; nothing moved
  Failed,       // nothing moved; the reason says why
};

// An existing file, open for reading only.
class FileToRead {
 public:
  virtual ~FileToRead() = default;
  virtual FileOwnership Ownership() const = 0;
  // The file's marks as it was opened.
  virtual FileMarks Marks() const = 0;
  // The file's stamp as it was opened; its size is the file's.
  virtual FileStamp Stamp() const = 0;
  // Reads up to `size` bytes from `offset` into `buffer`: the count read, 0
  // at the end, or -1 when the read fails.
  virtual std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) = 0;
  // False for a file opened on its folder's listing's word that it is a
  // regular file (PlaylistFolder::OpenListedFile), until Stamp, Ownership or
  // IsRegular asks what it is: its size is not known, and a read that gives
  // fewer bytes than it asked for is the file's end.
  virtual bool SizeKnown() const { return true; }
  // False when the file is no regular file after all (a FIFO or a device
  // put in its place since it was listed), which nothing may change.
  virtual bool IsRegular() { return true; }
};

// A file this run has just created, open for writing; closed when it goes.
class FileToWrite {
 public:
  virtual ~FileToWrite() = default;
  // The file's owner, group and bits now; false, with the reason, when the
  // system cannot tell. Unknown where the system keeps none.
  virtual bool Ownership(FileOwnership& now, std::string& reason) = 0;
  // Gives the file that owner and group; the reason says why not.
  virtual ChangeOutcome ChangeOwner(std::uint32_t owner, std::uint32_t group, std::string& reason) = 0;
  // Gives the file those permission bits; the reason says why not.
  virtual ChangeOutcome ChangeMode(std::uint32_t mode, std::string& reason) = 0;
  virtual bool Write(std::string_view bytes, std::string& reason) = 0;
  // Closes now and says whether all went well: a network file system may
  // report a failed write only here.
  virtual bool Close(std::string& reason) = 0;
};

// What an exclusive create did.
enum class CreateResult : std::uint8_t { Created, Exists, Failed };

// A folder opened once, so that every name in it is taken relative to that
// folder even when its path comes to name another while the run goes on: the
// folder that receives the playlists of one root (opened by its path), one a
// listing kept open, or a folder of the run's own made inside another. Safe
// to use from several threads. It offers the system's calls; the policies of
// replacing a playlist whole and of removing a stale one are the portable
// Replacement's and Removal's.
//
// A folder's moves go to and from its playlist folder: the folder opened by
// its path that it was made in, or below (itself, for that folder). A folder
// it made is removed when it goes; what it holds must be gone by then.
class PlaylistFolder {
 public:
  virtual ~PlaylistFolder() = default;

  // Lists the subfolder `name` of this folder, as FileSystem::ListFolder
  // lists a folder by its path, but opened relative to this one: the system
  // need not look up every folder of its path again.
  virtual bool List(const std::string& name, FolderListing& listing) const = 0;

  // Whether this folder's names are exactly the bytes a listing shows, so
  // that a listing a moment old may stand in for a look; false where names
  // compare by the volume's own case rules, which a listing cannot repeat.
  virtual bool ListedNamesAreExact() const = 0;
  // The longest name the folder takes, in bytes; 0 when it does not say.
  virtual std::size_t LongestName() const = 0;
  // Whether names equal but for case are one name here (FAT, exFAT, NTFS
  // under Windows, most shares), told without writing anything, for a run
  // that must write nothing (a dry run): by looking a few existing names up
  // in another case. False where no name tells.
  virtual bool NamesIgnoreCase() = 0;

  // False only when the system says nothing is at `path`, which lies below
  // this folder (no leading separator, no drive, no ".."), looked up through
  // the folder as it was opened, never at whatever its path names now. As
  // FileSystem::Exists, a link counts as something even when it leads
  // nowhere, and so does a link on the way that leads nowhere (a share
  // offline), as what lies beyond it cannot be told gone.
  virtual bool Exists(const std::string& path) const = 0;
  // Looks at `name` without following a link or opening anything: opening a
  // device may already act on it. Gives what is there and, for a file, its
  // marks. False, with the reason, when the look fails.
  virtual bool Look(const std::string& name, NameKind& kind, FileMarks& marks, std::string& reason) = 0;
  // Opens `name` read-only, following no link and never waiting (a FIFO),
  // only when it is a regular file: anything else (a device, a FIFO, a
  // link, a folder) is never kept. Null when it is not opened: `kind` then
  // says Absent (gone since) or NotAFile, or else `reason` says why. In a
  // folder of the run's own, where only this run renames, a device is never
  // even opened.
  virtual std::unique_ptr<FileToRead> OpenToRead(const std::string& name, NameKind& kind, std::string& reason) = 0;
  // OpenToRead for a name this folder's listing showed as a regular file a
  // moment ago. Where the system reads a file whole, the file is opened as
  // OpenToRead opens it but asked what it is only once that matters (see
  // FileToRead::SizeKnown): a system call less for each playlist a rerun
  // compares. Its reads are from an offset, which a FIFO refuses.
  virtual std::unique_ptr<FileToRead> OpenListedFile(const std::string& name, NameKind& kind, std::string& reason) {
    return OpenToRead(name, kind, reason);
  }
  // Whether this user may change the existing playlist `name` opened as
  // `file`; replacing by rename needs only the folder's permission, but the
  // file's own says whether the user meant it to change. The file's marks
  // are not weighed here; see FileToRead::Marks.
  virtual bool MayReplace(const std::string& name, const FileToRead& file, std::string& reason) = 0;

  // A track in a listed folder, for its tags: opened read-only and never
  // waiting, as OpenToRead opens, but through a link, since a library may
  // link its tracks in; kept only when it leads to a regular file.
  virtual std::unique_ptr<FileToRead> OpenTrack(const std::string& name, std::string& reason) {
    NameKind kind = NameKind::Absent;
    return OpenToRead(name, kind, reason);
  }
  // When the bytes `name` leads to last changed, a link followed, as
  // FileStamp::modified counts time; false when it cannot be told.
  virtual bool ModifiedTime(const std::string& name, std::int64_t& modified) {
    (void)name, (void)modified;
    return false;
  }

  // Makes a folder of the run's own here, exclusively, and opens it without
  // following a link. Made in a playlist folder, it is hidden (the name is a
  // dot-name; where the system has a hidden mark, it gets that too).
  virtual std::unique_ptr<PlaylistFolder> MakeFolder(const std::string& name, CreateResult& result,
                                                     std::string& reason) = 0;
  // Whether the system would let MakeFolder make a folder here now, asked
  // without making one: false, with the reason MakeFolder would give, where
  // this user may not add to the folder or its mount takes no changes.
  virtual bool MayMakeFolder(std::string& reason) = 0;
  // Creates a file here, exclusively and never through a link. `keepPrivate`
  // leaves it to its owner alone until its owner and bits are changed.
  virtual std::unique_ptr<FileToWrite> MakeFile(const std::string& name, bool keepPrivate, CreateResult& result,
                                                std::string& reason) = 0;
  // Renames `name` from here over `target` in the playlist folder, in one
  // step: a reader there sees the old file or this one, never a mix.
  virtual bool MoveIntoPlace(const std::string& name, const std::string& target, std::string& reason) = 0;
  // Renames `source` in the playlist folder to `name` here, whatever it is
  // (a link is moved, not followed). Absent when nothing is at `source`.
  virtual MoveResult MoveHere(const std::string& source, const std::string& name, std::string& reason) = 0;
  // Renames `name` from here to `target` in the playlist folder unless
  // something is there (Taken). Unsupported where the system has no rename
  // that refuses to replace (FAT and exFAT through FUSE, some shares).
  virtual MoveResult MoveOutUnlessTaken(const std::string& name, const std::string& target, std::string& reason) = 0;
  // Removes the file `name` here; false, with the reason, when it stays.
  virtual bool Remove(const std::string& name, std::string& reason) = 0;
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

  // False only when the system says nothing is at `path`; a link counts as
  // something even when it leads nowhere, and a path that cannot be told
  // (no permission) counts as existing. See PlaylistFolder::Exists for a
  // path below a folder opened.
  virtual bool Exists(const std::string& path) = 0;

  // The number of this process, for names no other run takes at once.
  virtual std::uint64_t ProcessNumber() const = 0;

  // Opens the folder to write playlists into, or returns null when it
  // cannot be opened; `reason` then says why.
  virtual std::unique_ptr<PlaylistFolder> OpenPlaylistFolder(const std::string& folder, std::string& reason) = 0;

  // Where the folder lies; Local when it cannot be told.
  virtual StorageKind StorageOf(const std::string& folder) = 0;

  // The absolute form of an existing path with links and "." or ".." resolved,
  // or empty when it cannot be resolved.
  virtual std::string ResolvedPath(const std::string& path) = 0;

  // Makes the folder `path` (not its parents); false, with the system's
  // words, when it cannot.
  virtual bool MakeFolder(const std::string& path, std::string& reason) = 0;
};

// The file system of the platform the program was built for.
std::unique_ptr<FileSystem> MakeNativeFileSystem();

}  // namespace rivulist
