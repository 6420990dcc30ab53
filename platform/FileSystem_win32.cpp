#include "platform/FileSystem.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/SystemCalls_win32.h"
#include "platform/WideText.h"
#include "platform/WindowsDeviceNames.h"

namespace rivulist {

namespace {

// The volume-label bit has no name in the SDK headers any more; old FAT
// volumes still list their label as an entry carrying it.
constexpr DWORD kVolumeLabelAttribute = 0x08;
constexpr DWORD kNeverVisitedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | kVolumeLabelAttribute;

FileMarks MarksOf(DWORD attributes) {
  return {(attributes & FILE_ATTRIBUTE_READONLY) != 0, (attributes & FILE_ATTRIBUTE_HIDDEN) != 0,
          (attributes & FILE_ATTRIBUTE_SYSTEM) != 0};
}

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

bool IsDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Its name is the caller's to keep: the entry only holds a view of it.
FolderEntry EntryFromFindData(const WIN32_FIND_DATAW& data, std::string_view name) {
  // The listing carries the same attributes the directory test asks for, so
  // no plain entry needs a second query. A link's own attributes say little
  // of where it leads (it may lead nowhere), so it gets the directory test.
  const DWORD attributes = data.dwFileAttributes;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const EntryType type = link                                           ? EntryType::Unknown
                         : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::Directory
                                                                        : EntryType::File;
  // A link's own time says nothing of the bytes it leads to.
  const std::int64_t modified =
      link ? FolderEntry::kTimeUnknown
           : static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                       data.ftLastWriteTime.dwLowDateTime);
  return {name, type, (attributes & kNeverVisitedAttributes) != 0, link, modified};
}

// True when a folder on the way to `path` below `folder` is a link or
// junction that leads nowhere (a share offline, a drive taken away), or
// nowhere this user may look: what lies beyond it cannot be told gone.
bool PassesALinkThatLeadsNowhere(const std::string& folder, const std::string& path) {
  for (std::size_t end = path.find_first_of("\\/"); end != std::string::npos;
       end = path.find_first_of("\\/", end + 1)) {
    const std::wstring way = SystemPath(folder + path.substr(0, end));
    const DWORD attributes = ::GetFileAttributesW(way.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) continue;
    // Opened through the link: only a link that leads somewhere opens.
    const FileHandle target(::CreateFileW(way.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.valid()) return true;
  }
  return false;
}

// Whether something is at `path`, as FileSystem::Exists says, or at `path`
// below the folder `folder` (with its trailing separator), as
// PlaylistFolder::Exists says. Windows keeps no handle on a folder, so the
// path is joined to the folder's as the run was given it.
bool ExistsAt(const std::string& folder, const std::string& path, bool below) {
  if (::GetFileAttributesW(SystemPath(folder + path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = ::GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return true;
  return below && PassesALinkThatLeadsNowhere(folder, path);
}

// A read-only open that follows no link and lets no one write meanwhile.
HANDLE OpenForReading(const std::wstring& path, bool followLink = false) {
  return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT) | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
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

class ReadOnlyFile final : public FileToRead {
 public:
  ReadOnlyFile(FileHandle file, const FileStamp& stamp, const FileMarks& marks)
      : file_(std::move(file)), stamp_(stamp), marks_(marks) {}
  // A replaced playlist gets the folder's inherited rights, as any new file.
  FileOwnership Ownership() const override { return {}; }
  FileMarks Marks() const override { return marks_; }
  FileStamp Stamp() const override { return stamp_; }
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
  const FileStamp stamp_;
  const FileMarks marks_;
};

// Opens the file at `path` read-only, following no link and letting no one
// write meanwhile, and keeps it only when it is a file on a disk: a device
// name such as CON.m3u8 opens the device, not a file.
std::unique_ptr<FileToRead> OpenRegular(const std::wstring& path, NameKind& kind, std::string& reason,
                                        bool followLink = false) {
  FileHandle file(OpenForReading(path, followLink));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    kind = error == ERROR_FILE_NOT_FOUND ? NameKind::Absent : NameKind::File;
    Fail(error, reason);
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    kind = NameKind::NotAFile;
    return nullptr;
  }
  if (!::GetFileInformationByHandle(file.get(), &info)) {
    Fail(::GetLastError(), reason);
    return nullptr;
  }
  const DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | (followLink ? 0 : FILE_ATTRIBUTE_REPARSE_POINT);
  if ((info.dwFileAttributes & notAFile) != 0) {
    kind = NameKind::NotAFile;
    return nullptr;
  }
  kind = NameKind::File;
  return std::make_unique<ReadOnlyFile>(std::move(file), StampOf(info), MarksOf(info.dwFileAttributes));
}

class NewFile final : public FileToWrite {
 public:
  explicit NewFile(FileHandle file) : file_(std::move(file)) {}
  // A replaced playlist gets the folder's inherited rights, as any new file.
  bool Ownership(FileOwnership& now, std::string&) override {
    now = {};
    return true;
  }
  ChangeOutcome ChangeOwner(std::uint32_t, std::uint32_t, std::string&) override { return ChangeOutcome::NotSupported; }
  ChangeOutcome ChangeMode(std::uint32_t, std::string&) override { return ChangeOutcome::NotSupported; }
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

// The longest name, in UTF-16 units, of every file system Windows writes
// playlists to: NTFS, exFAT, FAT's long names, ReFS, SMB shares.
constexpr std::size_t kLongestName = 255;

// True, with the reason, for a name no file in a folder can bear: one that
// would open a device (CON.m3u8 the console) in any folder, and one too long.
// No call is given it, not even a look: a look may already act on the
// device, and one at a name too long says only that nothing is there.
bool IsRefused(const std::string& name, std::string& reason) {
  if (IsWindowsDeviceName(name)) {
    reason = kWindowsDeviceNameReason;
    return true;
  }
  if (name.size() <= kLongestName || WideFromUtf8(name).size() <= kLongestName) return false;
  reason = ErrorText(ERROR_FILENAME_EXCED_RANGE);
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

// Lists the folder at `folder` (with its trailing separator), as
// FileSystem::ListFolder says.
bool ListByPath(const std::string& folder, FolderListing& listing);

// A folder by its path: the root for the run, one a listing kept, or a
// folder of the run's own, removed when it goes. Windows keeps no handle on
// it: a folder open without delete sharing would stop the user from renaming
// or removing it while the run goes on, and every name below is joined to
// the path as given.
class OpenedFolder final : public PlaylistFolder {
 public:
  // Opened by its path.
  explicit OpenedFolder(std::string folder) : folder_(std::move(folder)), target_(folder_), made_(false) {}
  // Made by the run at `folder`; its moves go to and from `target`.
  OpenedFolder(std::string folder, std::string target)
      : folder_(std::move(folder)), target_(std::move(target)), made_(true) {}
  ~OpenedFolder() override {
    if (made_) ::RemoveDirectoryW(SystemPath(folder_).c_str());
  }

  bool List(const std::string& name, FolderListing& listing) const override {
    return ListByPath(folder_ + name + "\\", listing);
  }

  // Names here compare by the volume's own case rules: every name is looked
  // at, whatever a listing showed.
  bool ListedNamesAreExact() const override { return false; }
  std::size_t LongestName() const override { return 0; }
  bool Exists(const std::string& path) const override { return ExistsAt(folder_, path, true); }

  bool Look(const std::string& name, NameKind& kind, FileMarks& marks, std::string& reason) override {
    marks = {};
    if (IsRefused(name, reason)) return false;
    const DWORD attributes = ::GetFileAttributesW(SystemPath(folder_ + name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (::GetLastError() != ERROR_FILE_NOT_FOUND) return Fail(::GetLastError(), reason);
      kind = NameKind::Absent;
      return true;
    }
    kind = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ? NameKind::NotAFile
                                                                                         : NameKind::File;
    marks = MarksOf(attributes);
    return true;
  }

  std::unique_ptr<FileToRead> OpenToRead(const std::string& name, NameKind& kind, std::string& reason) override {
    // No write sharing: a program that holds the playlist open and shares
    // nothing is writing it, and its sharing violation says so. Delete
    // sharing lets another run rename its playlist over this one while this
    // run compares. The run names its own files itself.
    if (!made_ && IsRefused(name, reason)) {
      kind = NameKind::File;
      return nullptr;
    }
    return OpenRegular(SystemPath(folder_ + name), kind, reason);
  }

  std::unique_ptr<FileToRead> OpenTrack(const std::string& name, std::string& reason) override {
    NameKind kind = NameKind::Absent;
    std::unique_ptr<FileToRead> file = OpenRegular(SystemPath(folder_ + name), kind, reason, true);
    if (!file && kind == NameKind::NotAFile) reason = "not a regular file";
    return file;
  }

  // The listing carries the time of every entry but a link's.
  bool ModifiedTime(const std::string& name, std::int64_t& modified) override {
    std::string reason;
    const std::unique_ptr<FileToRead> file = OpenTrack(name, reason);
    if (!file) return false;
    modified = file->Stamp().modified;
    return true;
  }

  bool MayReplace(const std::string& name, const FileToRead&, std::string& reason) override {
    if (IsRefused(name, reason)) return false;
    const DWORD attributes = ::GetFileAttributesW(SystemPath(folder_ + name).c_str());
    // Gone since: the rename makes a new playlist of it.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return ::GetLastError() == ERROR_FILE_NOT_FOUND || Fail(::GetLastError(), reason);
    }
    return true;
  }

  std::unique_ptr<PlaylistFolder> MakeFolder(const std::string& name, CreateResult& result,
                                             std::string& reason) override {
    const std::string path = folder_ + name;
    if (!MakeFolderAt(path, result, reason)) return nullptr;
    // Hidden, so no walk enters it: a Windows listing tells hidden entries by
    // this mark, not by the dot. What lies inside one is not entered anyway.
    auto folder = std::make_unique<OpenedFolder>(path + "\\", target_);
    if (!made_ && !::SetFileAttributesW(SystemPath(path).c_str(), FILE_ATTRIBUTE_HIDDEN)) {
      result = CreateResult::Failed;
      Fail(::GetLastError(), reason);
      return nullptr;
    }
    return folder;
  }

  // As ListedNamesAreExact says: the volumes and shares Windows reaches
  // compare names without regard to case.
  bool NamesIgnoreCase() override { return true; }

  bool MayMakeFolder(std::string& reason) override {
    // The right CreateDirectoryW needs of the folder, asked of the folder's
    // own security by an open that asks for it and does nothing with it.
    FileHandle folder(::CreateFileW(SystemPath(folder_).c_str(), FILE_ADD_SUBDIRECTORY,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.valid()) return Fail(::GetLastError(), reason);
    DWORD flags = 0;
    if (::GetVolumeInformationByHandleW(folder.get(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
        (flags & FILE_READ_ONLY_VOLUME) != 0) {
      return Fail(ERROR_WRITE_PROTECT, reason);
    }
    return true;
  }

  std::unique_ptr<FileToWrite> MakeFile(const std::string& name, bool, CreateResult& result,
                                        std::string& reason) override {
    // Exclusive: none planted for us is written through. Hidden, so
    // Explorer does not show it come and go; MoveIntoPlace clears that
    // before the name it carries it to.
    FileHandle file(::CreateFileW(SystemPath(folder_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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
    if (IsRefused(target, reason)) return false;
    // MoveFileExW rather than ReplaceFileW: one call, a rename with replace
    // that NTFS and SMB do atomically, and no playlist ever left under a
    // backup name. What ReplaceFileW would carry over (ACLs, attributes) is
    // not wanted: playlists with special attributes are refused before
    // they get here.
    // A rename keeps the attributes, and a hidden playlist is one no later
    // run may replace.
    ::SetFileAttributesW(SystemPath(folder_ + name).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (::MoveFileExW(SystemPath(folder_ + name).c_str(), SystemPath(target_ + target).c_str(),
                      MOVEFILE_REPLACE_EXISTING)) {
      return true;
    }
    return Fail(::GetLastError(), reason);
  }

  MoveResult MoveHere(const std::string& source, const std::string& name, std::string& reason) override {
    if (::MoveFileExW(SystemPath(target_ + source).c_str(), SystemPath(folder_ + name).c_str(), 0)) {
      return MoveResult::Moved;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return MoveResult::Absent;
    Fail(error, reason);
    return MoveResult::Failed;
  }

  MoveResult MoveOutUnlessTaken(const std::string& name, const std::string& target, std::string& reason) override {
    // Without MOVEFILE_REPLACE_EXISTING a rename never replaces.
    if (::MoveFileExW(SystemPath(folder_ + name).c_str(), SystemPath(target_ + target).c_str(), 0)) {
      return MoveResult::Moved;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return MoveResult::Taken;
    Fail(error, reason);
    return MoveResult::Failed;
  }

  bool Remove(const std::string& name, std::string& reason) override {
    return ::DeleteFileW(SystemPath(folder_ + name).c_str()) || Fail(::GetLastError(), reason);
  }

 private:
  const std::string folder_;  // with its trailing separator
  const std::string target_;  // the playlist folder's, likewise
  const bool made_;
};

bool ListByPath(const std::string& folder, FolderListing& listing) {
  const std::wstring pattern = SystemPath(folder + "*.*");
  WIN32_FIND_DATAW data;
  FindHandle find(::FindFirstFileW(pattern.c_str(), &data));
  // The folder's identity would cost an open of its own; the walk asks for
  // it only where a link is involved.
  listing.identity = {};
  listing.open.reset();
  listing.entries.clear();
  listing.names.Clear();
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
    const std::string name = Utf8FromWide(data.cFileName);
    FolderEntry entry = EntryFromFindData(data, name);
    if (listing.keep && !listing.keep(entry.name, entry.type)) continue;
    entry.name = listing.names.Keep(name);
    listing.entries.push_back(entry);
  } while (::FindNextFileW(find.get(), &data));
  if (!ended(::GetLastError(), ERROR_NO_MORE_FILES)) return false;
  if (listing.keepOpen) listing.open = std::make_shared<OpenedFolder>(folder);
  return true;
}

class Win32FileSystem final : public FileSystem {
 public:
  PathStyle Style() const override { return PathStyle::Windows; }
  std::uint64_t ProcessNumber() const override { return ::GetCurrentProcessId(); }

  bool ListFolder(const std::string& folder, FolderListing& listing) override { return ListByPath(folder, listing); }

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

  bool Exists(const std::string& path) override { return ExistsAt(std::string(), path, false); }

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
    return std::make_unique<OpenedFolder>(folder);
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

  bool MakeFolder(const std::string& path, std::string& reason) override {
    if (::CreateDirectoryW(SystemPath(path).c_str(), nullptr)) return true;
    reason = ErrorText(::GetLastError());
    return false;
  }

  std::string ResolvedPath(const std::string& path) override {
    // Windows itself resolves "." and ".." by the text of the path, before
    // any link is looked at, so the full path name is the folder's real one
    // but for the case of its letters, which is the user's.
    const std::wstring wide = WideFromUtf8(path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
      if (length == 0) return {};
      if (length < full.size()) {
        full.resize(length);
        return SpelledAsOnDisk(Utf8FromWide(full));
      }
      full.resize(length);
    }
  }

 private:
  // `full`, a full path name, with each of its names below the drive or
  // share spelled as the folder holding it lists it: a line that leads to
  // the root must find it where case counts (a server reading the share).
  // A name that cannot be listed keeps the user's spelling. Each name is
  // looked up by itself, so a link keeps its own name.
  static std::string SpelledAsOnDisk(const std::string& full) {
    const auto separator = [&full](std::size_t from) {
      const std::size_t at = full.find('\\', from);
      return at == std::string::npos ? full.size() : at;
    };
    std::size_t start = 0;
    if (full.size() >= 3 && full[1] == ':' && full[2] == '\\') {
      start = 3;
    } else if (full.rfind("\\\\", 0) == 0 && full.size() > 2 && full[2] != '?' && full[2] != '.') {
      // Past the server and the share.
      start = std::min(separator(separator(2) + 1) + 1, full.size());
    } else {
      return full;
    }
    // A name is replaced only by one of the same length, which changes no
    // separator's place: the folder's own name in another case, not the
    // long name a short one (MUSIC~1) stands for.
    std::string spelled = full;
    while (start < spelled.size()) {
      const std::size_t end = separator(start);
      const std::string_view name = std::string_view(spelled).substr(start, end - start);
      if (!name.empty() && name.find_first_of("*?") == std::string_view::npos) {
        WIN32_FIND_DATAW data;
        FindHandle find(::FindFirstFileExW(SystemPath(spelled.substr(0, end)).c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, 0));
        const std::string listed = find.valid() ? Utf8FromWide(data.cFileName) : std::string();
        if (listed.size() == name.size()) spelled.replace(start, name.size(), listed);
      }
      start = end + 1;
    }
    return spelled;
  }
};

}  // namespace

std::string AccessDeniedText() { return ErrorText(ERROR_ACCESS_DENIED); }

std::unique_ptr<FileSystem> MakeNativeFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace rivulist
