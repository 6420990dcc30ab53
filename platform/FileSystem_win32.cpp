#include "platform/FileSystem.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "platform/ExtendedPath.h"
#include "platform/WideText.h"

namespace rivulist {

namespace {

// The volume-label bit has no name in the SDK headers any more; old FAT
// volumes still list their label as an entry carrying it.
constexpr DWORD kVolumeLabelAttribute = 0x08;
constexpr DWORD kNeverVisitedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | kVolumeLabelAttribute;
// Windows itself refuses to replace a hidden or system file and to write a
// read-only one; Wine run as root would let all three through, so the
// playlist folder refuses them before it gets that far.
constexpr DWORD kNeverReplacedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

constexpr const char* kNotAFile = "Not a regular file";

class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (valid()) ::FindClose(handle_);
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle(FileHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      if (valid()) ::CloseHandle(handle_);
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~FileHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Closes now and reports the result: a network share may report a failed
  // write only here.
  bool Close() { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE handle_;
};

// The system's words for an error, as one line without its full stop.
std::string ErrorText(DWORD error) {
  wchar_t buffer[512];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buffer,
                                  sizeof buffer / sizeof buffer[0], nullptr);
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' ' ||
                        buffer[length - 1] == L'.')) {
    --length;
  }
  if (length == 0) return "Error " + std::to_string(error);
  return Utf8FromWide(std::wstring_view(buffer, length));
}

// The folder a relative path is taken against, or empty when the system
// cannot say.
std::string CurrentFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0) return {};
    if (length < folder.size()) {
      folder.resize(length);
      return Utf8FromWide(folder);
    }
    folder.resize(length);
  }
}

// Every path handed to a file function goes through here: in its extended
// form it may be as long as the file system allows, where the plain form
// stops at 259 characters. What the user sees keeps the path as written.
std::wstring SystemPath(const std::string& path) {
  return WideFromUtf8(ExtendedPath(path, IsFullyQualifiedPath(path) ? std::string() : CurrentFolder()));
}

bool IsDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

FolderEntry EntryFromFindData(const WIN32_FIND_DATAW& data) {
  // The listing carries the same attributes the directory test asks for, so
  // no plain entry needs a second query. A link's own attributes say little
  // of where it leads (it may lead nowhere), so it gets the directory test.
  const DWORD attributes = data.dwFileAttributes;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const EntryType type = link                                           ? EntryType::Unknown
                         : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::Directory
                                                                        : EntryType::File;
  return {Utf8FromWide(data.cFileName), type, (attributes & kNeverVisitedAttributes) != 0, link};
}

bool WriteAll(HANDLE file, std::string_view bytes, DWORD& error) {
  while (!bytes.empty()) {
    const DWORD want = bytes.size() < 0x40000000 ? static_cast<DWORD>(bytes.size()) : 0x40000000;
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), want, &written, nullptr)) {
      error = ::GetLastError();
      return false;
    }
    if (written == 0) {
      error = ERROR_WRITE_FAULT;
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// Writes `bytes` into the new file and closes it, on every path: the
// temporary file can be removed only once no handle holds it. Returns 0, or
// the error that stopped it.
DWORD WriteAndClose(FileHandle file, std::string_view bytes) {
  DWORD error = 0;
  if (!WriteAll(file.get(), bytes, error)) return error;
  return file.Close() ? 0 : ::GetLastError();
}

// A read-only open that follows no link and lets no one write meanwhile.
HANDLE OpenForReading(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// True when the file's whole contents are `bytes`; `size` is its size.
bool HoldsExactly(HANDLE file, unsigned long long size, std::string_view bytes) {
  if (size != bytes.size()) return false;
  char buffer[16384];
  while (!bytes.empty()) {
    const DWORD want = bytes.size() < sizeof buffer ? static_cast<DWORD>(bytes.size()) : sizeof buffer;
    DWORD read = 0;
    if (!::ReadFile(file, buffer, want, &read, nullptr) || read == 0) return false;
    if (std::memcmp(buffer, bytes.data(), read) != 0) return false;
    bytes.remove_prefix(read);
  }
  return true;
}

FileStamp StampOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
          (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
          static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                    info.ftLastWriteTime.dwLowDateTime)};
}

// Reads the whole file at `path`, at most `maxBytes`, and its stamp; false
// when it is no file on a disk (CON.m3u8 opens the console) or cannot be
// read whole.
bool ReadStampedFile(const std::wstring& path, std::size_t maxBytes, std::string& bytes, FileStamp& stamp) {
  FileHandle file(OpenForReading(path));
  if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return false;
  }
  stamp = StampOf(info);
  if (stamp.size > maxBytes) return false;
  bytes.resize(static_cast<std::size_t>(stamp.size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD want = left < 0x40000000 ? static_cast<DWORD>(left) : 0x40000000;
    DWORD read = 0;
    // Shrunk while read: what was read is not the whole file.
    if (!::ReadFile(file.get(), bytes.data() + done, want, &read, nullptr) || read == 0) return false;
    done += read;
  }
  return true;
}

// Moves the file at `path` aside (never over anything), removes it through
// a handle of its own if it is the file `read` was taken of, and otherwise
// moves it back: whatever is renamed over the name meanwhile is moved whole,
// looked at under a name of its own, and never removed.
RemoveOutcome RemoveIfStill(const std::wstring& path, const FileStamp& read,
                            const std::function<std::wstring()>& asideName, std::string& reason) {
  std::wstring aside;
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < 100 && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS); ++attempt) {
    aside = asideName();
    error = ::MoveFileExW(path.c_str(), aside.c_str(), 0) ? 0 : ::GetLastError();
  }
  if (error == ERROR_FILE_NOT_FOUND) return RemoveOutcome::Removed;
  if (error != 0) {
    reason = ErrorText(error);
    return RemoveOutcome::Failed;
  }
  {
    FileHandle file(::CreateFileW(aside.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (file.valid() && ::GetFileInformationByHandle(file.get(), &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        StampOf(info) == read) {
      // Through the handle that was checked, so nothing put at the name
      // since is removed instead.
      FILE_DISPOSITION_INFO disposition = {TRUE};
      if (::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        return RemoveOutcome::Removed;
      }
      reason = ErrorText(::GetLastError());
    }
  }
  if (::MoveFileExW(aside.c_str(), path.c_str(), 0)) {
    return reason.empty() ? RemoveOutcome::Changed : RemoveOutcome::Failed;
  }
  error = ::GetLastError();
  // Yet another file took the name meanwhile: both are kept, this one
  // under the name it was moved aside to.
  reason = (reason.empty() ? std::string("it changed meanwhile") : reason) + "; kept as \"" + Utf8FromWide(aside) +
           "\": " + ErrorText(error);
  return RemoveOutcome::Failed;
}

// Windows keeps no handle on the root: a folder open without delete sharing
// would stop the user from renaming or removing it while the run goes on,
// and every name below is joined to the path as given.
class RootFolder final : public PlaylistFolder {
 public:
  explicit RootFolder(std::string folder) : folder_(std::move(folder)) {}

  // Asks whatever the listing showed: names here compare by the volume's
  // own case rules, which a listing cannot cheaply repeat.
  StagedPlaylist Stage(const std::string& name, std::string_view bytes, bool writeTemporary, NameSeen) override {
    const auto refuse = [&](std::string reason) {
      return StagedPlaylist(this, name, WriteOutcome::CannotCreate, {}, std::move(reason));
    };
    // Looked at before anything opens it: a folder, a link or a file this
    // user may not replace is refused without ever being opened for writing.
    const std::wstring path = SystemPath(folder_ + name);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && ::GetLastError() != ERROR_FILE_NOT_FOUND) return refuse(ErrorText(::GetLastError()));
    if (exists) {
      if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return refuse(kNotAFile);
      if ((attributes & kNeverReplacedAttributes) != 0) return refuse(ErrorText(ERROR_ACCESS_DENIED));
      // No write sharing: a program that holds the playlist open and shares
      // nothing is writing it, and its sharing violation says so. Delete
      // sharing lets another run rename its playlist over this one while
      // this run compares.
      FileHandle current(OpenForReading(path));
      if (!current.valid()) {
        // Gone since: it is a new playlist after all.
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) return refuse(ErrorText(::GetLastError()));
        exists = false;
      } else {
        // A device name such as CON.m3u8 opens the device, not a file.
        if (::GetFileType(current.get()) != FILE_TYPE_DISK) return refuse(kNotAFile);
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(current.get(), &info)) return refuse(ErrorText(::GetLastError()));
        if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
          return refuse(kNotAFile);
        }
        if ((info.dwFileAttributes & kNeverReplacedAttributes) != 0) return refuse(ErrorText(ERROR_ACCESS_DENIED));
        const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (HoldsExactly(current.get(), size, bytes)) return {this, name, WriteOutcome::Unchanged};
      }
    }
    const WriteOutcome outcome = exists ? WriteOutcome::Replaced : WriteOutcome::Created;
    if (!writeTemporary) return {this, name, outcome};

    std::string temporary;
    FileHandle file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
      temporary = TemporaryName();
      // Exclusive: no two runs share a temporary file, and none planted for
      // us is written through. Hidden, so Explorer does not show it come and
      // go; Rename clears that before the name it carries it to.
      file = FileHandle(::CreateFileW(SystemPath(folder_ + temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN, nullptr));
      if (!file.valid() && ::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return refuse(ErrorText(::GetLastError()));
      }
    }
    if (!file.valid()) return refuse(ErrorText(ERROR_FILE_EXISTS));
    // From here on the staged playlist owns the temporary file and removes
    // it on every path that does not put it in place.
    StagedPlaylist staged(this, name, outcome, temporary);
    if (const DWORD error = WriteAndClose(std::move(file), bytes); error != 0) {
      return StagedPlaylist(this, name, WriteOutcome::WriteFailed, {}, ErrorText(error));
    }
    return staged;
  }

  bool Rename(const std::string& temporaryName, const std::string& name, std::string& reason) override {
    // MoveFileExW rather than ReplaceFileW: one call, a rename with replace
    // that NTFS and SMB do atomically, and no playlist ever left under a
    // backup name. What ReplaceFileW would carry over (ACLs, attributes) is
    // not wanted: playlists with special attributes are refused anyway.
    // A rename keeps the attributes, and a hidden playlist is one no later
    // run may replace.
    ::SetFileAttributesW(SystemPath(folder_ + temporaryName).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (::MoveFileExW(SystemPath(folder_ + temporaryName).c_str(), SystemPath(folder_ + name).c_str(),
                      MOVEFILE_REPLACE_EXISTING)) {
      return true;
    }
    reason = ErrorText(::GetLastError());
    return false;
  }

  void Remove(const std::string& temporaryName) override { ::DeleteFileW(SystemPath(folder_ + temporaryName).c_str()); }

  bool ReadSmallFile(const std::string& name, std::size_t maxBytes, std::string& bytes, FileStamp& stamp) override {
    const std::wstring path = SystemPath(folder_ + name);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      return false;
    }
    return ReadStampedFile(path, maxBytes, bytes, stamp);
  }

  RemoveOutcome RemoveFile(const std::string& name, const FileStamp& read, std::string& reason) override {
    const std::wstring path = SystemPath(folder_ + name);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      // Another prune of the same folder removed it first.
      if (error == ERROR_FILE_NOT_FOUND) return RemoveOutcome::Removed;
      reason = ErrorText(error);
      return RemoveOutcome::Failed;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      reason = kNotAFile;
      return RemoveOutcome::Failed;
    }
    // What Windows would not let a playlist be replaced, it keeps here too.
    if ((attributes & kNeverReplacedAttributes) != 0) {
      reason = ErrorText(ERROR_ACCESS_DENIED);
      return RemoveOutcome::Failed;
    }
    const auto aside = [this] { return SystemPath(folder_ + AsideName()); };
    return RemoveIfStill(path, read, aside, reason);
  }

  bool Holds(const std::string& path) override {
    if (::GetFileAttributesW(SystemPath(folder_ + path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
  }

 private:
  // Dot-named, and ending in neither the playlist nor any track extension,
  // so no walk or player takes it for one of theirs.
  std::string TemporaryName() {
    return ".rivulist-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(next_.fetch_add(1)) + ".tmp";
  }
  // Where a stale playlist waits while it is checked: hidden by its dot,
  // apart from the temporary files, and no track's or playlist's name.
  std::string AsideName() {
    return ".rivulist-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(next_.fetch_add(1)) +
           ".pruned";
  }

  const std::string folder_;
  std::atomic<unsigned> next_{0};
};

class Win32FileSystem final : public FileSystem {
 public:
  PathStyle Style() const override { return PathStyle::Windows; }

  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    const std::wstring pattern = SystemPath(folder + "*.*");
    WIN32_FIND_DATAW data;
    FindHandle find(::FindFirstFileW(pattern.c_str(), &data));
    // The folder's identity would cost an open of its own; the walk asks for
    // it only where a link is involved.
    listing.identity = {};
    listing.entries.clear();
    listing.failure.clear();
    const auto ended = [&listing](DWORD error, DWORD expected) {
      if (error == expected) return true;
      listing.failure = ErrorText(error);
      return false;
    };
    // Only a drive root can hold nothing at all, not even "." and "..".
    if (!find.valid()) return ended(::GetLastError(), ERROR_FILE_NOT_FOUND);
    do {
      if (IsDotOrDotDot(data.cFileName)) continue;
      FolderEntry entry = EntryFromFindData(data);
      if (!listing.keep || listing.keep(entry.name, entry.type)) listing.entries.push_back(std::move(entry));
    } while (::FindNextFileW(find.get(), &data));
    return ended(::GetLastError(), ERROR_NO_MORE_FILES);
  }

  FolderIdentity IdentityOf(const std::string& folder) override {
    // Without FILE_FLAG_OPEN_REPARSE_POINT the open follows a link to the
    // folder it leads to, which is the folder the walk would enter.
    FileHandle handle(::CreateFileW(SystemPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) return {};
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle.get(), &info)) return {};
    return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
            true};
  }

  bool IsDirectory(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  bool Exists(const std::string& path) override {
    if (::GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
  }

  std::unique_ptr<PlaylistFolder> OpenPlaylistFolder(const std::string& folder, std::string& reason) override {
    const DWORD attributes = ::GetFileAttributesW(SystemPath(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      reason = ErrorText(::GetLastError());
      return nullptr;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      reason = ErrorText(ERROR_DIRECTORY);
      return nullptr;
    }
    return std::make_unique<RootFolder>(folder);
  }

  std::string ResolvedPath(const std::string& path) override {
    // Windows itself resolves "." and ".." by the text of the path, before
    // any link is looked at, so the full path name is the folder's real one.
    const std::wstring wide = WideFromUtf8(path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
      if (length == 0) return {};
      if (length < full.size()) {
        full.resize(length);
        return Utf8FromWide(full);
      }
      full.resize(length);
    }
  }
};

}  // namespace

std::unique_ptr<FileSystem> MakeNativeFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace rivulist
