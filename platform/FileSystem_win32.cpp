#include "platform/FileSystem.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "platform/ExtendedPath.h"
#include "platform/WideText.h"
#include "playlist/WindowsDeviceNames.h"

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

// A read-only open that follows no link and lets no one write meanwhile.
HANDLE OpenForReading(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

bool Fail(DWORD error, std::string& reason) {
  reason = ErrorText(error);
  return false;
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

class ReadOnlyFile final : public FileToRead {
 public:
  ReadOnlyFile(FileHandle file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  // A replaced playlist gets the folder's inherited rights, as any new file.
  FileOwnership Ownership() const override { return {}; }
  std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD want = size < 0x40000000 ? static_cast<DWORD>(size) : 0x40000000;
    DWORD read = 0;
    if (!::ReadFile(file_.get(), buffer, want, &read, &at)) return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return read;
  }

 private:
  FileHandle file_;
  const std::uint64_t size_;
};

class NewFile final : public FileToWrite {
 public:
  explicit NewFile(FileHandle file) : file_(std::move(file)) {}
  bool TakeOwnership(const FileOwnership&, std::string&) override { return true; }
  bool Write(std::string_view bytes, std::string& reason) override {
    while (!bytes.empty()) {
      const DWORD want = bytes.size() < 0x40000000 ? static_cast<DWORD>(bytes.size()) : 0x40000000;
      DWORD written = 0;
      if (!::WriteFile(file_.get(), bytes.data(), want, &written, nullptr)) return Fail(::GetLastError(), reason);
      if (written == 0) return Fail(ERROR_WRITE_FAULT, reason);
      bytes.remove_prefix(written);
    }
    return true;
  }
  // The temporary file can be removed only once no handle holds it.
  bool Close(std::string& reason) override { return file_.Close() || Fail(::GetLastError(), reason); }

 private:
  FileHandle file_;
};

// True, with the reason, for a name that would open a device (CON.m3u8 the
// console) in any folder: no call is given it, not even a look, which may
// already act on the device.
bool IsDevice(const std::string& name, std::string& reason) {
  if (!IsWindowsDeviceName(name)) return false;
  reason = kWindowsDeviceNameReason;
  return true;
}

// Makes the folder `path` exclusively; with a trailing separator on success.
bool MakeFolderAt(const std::string& path, CreateResult& result, std::string& reason) {
  if (::CreateDirectoryW(SystemPath(path).c_str(), nullptr)) {
    result = CreateResult::Created;
    return true;
  }
  const DWORD error = ::GetLastError();
  result = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? CreateResult::Exists : CreateResult::Failed;
  return Fail(error, reason);
}

// A folder of the run's own, by its path: Windows keeps no handle on it, as
// on the root (see RootFolder).
class StagingFolder final : public OwnFolder {
 public:
  StagingFolder(std::string path, std::string target) : path_(std::move(path)), target_(std::move(target)) {}
  ~StagingFolder() override { ::RemoveDirectoryW(SystemPath(path_).c_str()); }

  std::unique_ptr<OwnFolder> MakeFolder(const std::string& name, CreateResult& result, std::string& reason) override {
    if (!MakeFolderAt(path_ + name, result, reason)) return nullptr;
    return std::make_unique<StagingFolder>(path_ + name + "\\", target_);
  }

  std::unique_ptr<FileToWrite> MakeFile(const std::string& name, bool, CreateResult& result,
                                        std::string& reason) override {
    // Exclusive: none planted for us is written through. Hidden, so
    // Explorer does not show it come and go; MoveIntoPlace clears that
    // before the name it carries it to.
    FileHandle file(::CreateFileW(SystemPath(path_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!file.valid()) {
      const DWORD error = ::GetLastError();
      result =
          error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateResult::Exists : CreateResult::Failed;
      Fail(error, reason);
      return nullptr;
    }
    result = CreateResult::Created;
    return std::make_unique<NewFile>(std::move(file));
  }

  bool MoveIntoPlace(const std::string& name, const std::string& target, std::string& reason) override {
    if (IsDevice(target, reason)) return false;
    // MoveFileExW rather than ReplaceFileW: one call, a rename with replace
    // that NTFS and SMB do atomically, and no playlist ever left under a
    // backup name. What ReplaceFileW would carry over (ACLs, attributes) is
    // not wanted: playlists with special attributes are refused anyway.
    // A rename keeps the attributes, and a hidden playlist is one no later
    // run may replace.
    ::SetFileAttributesW(SystemPath(path_ + name).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (::MoveFileExW(SystemPath(path_ + name).c_str(), SystemPath(target_ + target).c_str(),
                      MOVEFILE_REPLACE_EXISTING)) {
      return true;
    }
    return Fail(::GetLastError(), reason);
  }

  void Remove(const std::string& name) override { ::DeleteFileW(SystemPath(path_ + name).c_str()); }

 private:
  const std::string path_;    // with its trailing separator
  const std::string target_;  // the playlist folder's, likewise
};

// Windows keeps no handle on the root: a folder open without delete sharing
// would stop the user from renaming or removing it while the run goes on,
// and every name below is joined to the path as given.
class RootFolder final : public PlaylistFolder {
 public:
  explicit RootFolder(std::string folder) : folder_(std::move(folder)) {}

  // Names here compare by the volume's own case rules: every name is looked
  // at, whatever a listing showed.
  bool ListedNamesAreExact() const override { return false; }
  std::size_t LongestName() const override { return 0; }
  std::uint64_t ProcessNumber() const override { return ::GetCurrentProcessId(); }

  bool Look(const std::string& name, NameKind& kind, std::string& reason) override {
    if (IsDevice(name, reason)) return false;
    const DWORD attributes = ::GetFileAttributesW(SystemPath(folder_ + name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (::GetLastError() != ERROR_FILE_NOT_FOUND) return Fail(::GetLastError(), reason);
      kind = NameKind::Absent;
      return true;
    }
    kind = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ? NameKind::NotAFile
                                                                                         : NameKind::File;
    return true;
  }

  std::unique_ptr<FileToRead> OpenToRead(const std::string& name, NameKind& kind, std::string& reason) override {
    // No write sharing: a program that holds the playlist open and shares
    // nothing is writing it, and its sharing violation says so. Delete
    // sharing lets another run rename its playlist over this one while this
    // run compares.
    if (IsDevice(name, reason)) {
      kind = NameKind::File;
      return nullptr;
    }
    FileHandle file(OpenForReading(SystemPath(folder_ + name)));
    if (!file.valid()) {
      kind = ::GetLastError() == ERROR_FILE_NOT_FOUND ? NameKind::Absent : NameKind::File;
      Fail(::GetLastError(), reason);
      return nullptr;
    }
    // A device name such as CON.m3u8 opens the device, not a file.
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
      kind = NameKind::NotAFile;
      return nullptr;
    }
    if (!::GetFileInformationByHandle(file.get(), &info)) {
      Fail(::GetLastError(), reason);
      return nullptr;
    }
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      kind = NameKind::NotAFile;
      return nullptr;
    }
    kind = NameKind::File;
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return std::make_unique<ReadOnlyFile>(std::move(file), size);
  }

  bool MayReplace(const std::string& name, const FileToRead&, std::string& reason) override {
    if (IsDevice(name, reason)) return false;
    const DWORD attributes = ::GetFileAttributesW(SystemPath(folder_ + name).c_str());
    // Gone since: the rename makes a new playlist of it.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return ::GetLastError() == ERROR_FILE_NOT_FOUND || Fail(::GetLastError(), reason);
    }
    if ((attributes & kNeverReplacedAttributes) != 0) return Fail(ERROR_ACCESS_DENIED, reason);
    return true;
  }

  std::unique_ptr<OwnFolder> MakeFolder(const std::string& name, CreateResult& result, std::string& reason) override {
    const std::string path = folder_ + name;
    if (!MakeFolderAt(path, result, reason)) return nullptr;
    // Hidden, so no walk enters it: a Windows listing tells hidden entries by
    // this mark, not by the dot.
    auto folder = std::make_unique<StagingFolder>(path + "\\", folder_);
    if (!::SetFileAttributesW(SystemPath(path).c_str(), FILE_ATTRIBUTE_HIDDEN)) {
      result = CreateResult::Failed;
      Fail(::GetLastError(), reason);
      return nullptr;
    }
    return folder;
  }

  bool ReadSmallFile(const std::string& name, std::size_t maxBytes, std::string& bytes, FileStamp& stamp) override {
    if (std::string reason; IsDevice(name, reason)) return false;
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
  // Where a stale playlist waits while it is checked: hidden by its dot,
  // apart from the staging folder, and no track's or playlist's name.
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

  StorageKind StorageOf(const std::string& folder) override {
    const std::string full = ResolvedPath(folder);
    // A UNC path (\\server\share\, or \\?\UNC\server\share\) is a share;
    // a drive letter may be one mapped to a share.
    const bool longForm = full.rfind("\\\\?\\", 0) == 0;
    if (longForm ? full.rfind("\\\\?\\UNC\\", 0) == 0 : full.rfind("\\\\", 0) == 0) return StorageKind::Remote;
    const std::string drive = full.substr(longForm ? 4 : 0, 2);
    if (drive.size() != 2 || drive[1] != ':') return StorageKind::Local;
    return ::GetDriveTypeW(WideFromUtf8(drive + "\\").c_str()) == DRIVE_REMOTE ? StorageKind::Remote
                                                                               : StorageKind::Local;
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
