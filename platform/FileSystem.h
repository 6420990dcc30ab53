#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/PathRules.h"

namespace rivulist {

// What a listing already knows about an entry. `Unknown` (a link, or a file
// system that does not say) needs IsDirectory to tell.
enum class EntryType : std::uint8_t { File, Directory, Unknown };

struct FolderEntry {
  std::string name;
  EntryType type = EntryType::Unknown;
  // Hidden, system or volume-label entries on Windows; dot-names on POSIX.
  // Such entries are never visited as subfolders.
  bool hidden = false;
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
  FolderIdentity identity;
  // Every entry except "." and "..", in the order the file system gives.
  std::vector<FolderEntry> entries;
};

enum class WriteOutcome {
  Written,       // the file now holds exactly the bytes
  Unchanged,     // it already held them and was opened but not rewritten
  CannotCreate,  // the file could not be created or opened for writing
  WriteFailed,   // it was opened but writing failed; what was written stays
};

// Everything the playlist builder asks of the operating system; abstract so a
// test can stand in where a real disk cannot produce a case.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The path style of this file system's paths.
  virtual PathStyle Style() const = 0;

  // Fills `listing` with the folder's entries and returns true, or returns
  // false (listing unspecified) when the folder cannot be listed.
  virtual bool ListFolder(const std::string& folder, FolderListing& listing) = 0;

  // True when the path exists and is a directory, links followed.
  virtual bool IsDirectory(const std::string& path) = 0;

  // Creates the file or replaces its contents with `bytes`, never following a
  // link at `path`. A file that already holds exactly `bytes` may be left
  // untouched after it has been opened for reading and writing.
  virtual WriteOutcome WriteWholeFile(const std::string& path, std::string_view bytes) = 0;

  // The absolute form of an existing path with links and "." or ".." resolved,
  // or empty when it cannot be resolved.
  virtual std::string ResolvedPath(const std::string& path) = 0;
};

// The file system of the platform the program was built for.
std::unique_ptr<FileSystem> MakeNativeFileSystem();

}  // namespace rivulist
