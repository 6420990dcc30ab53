#include "platform/FileSystem.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "platform/WideText.h"

namespace rivulist {

namespace {

// The volume-label bit has no name in the SDK headers any more; old FAT
// volumes still list their label as an entry carrying it.
constexpr DWORD kVolumeLabelAttribute = 0x08;
constexpr DWORD kNeverVisitedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | kVolumeLabelAttribute;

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
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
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

FolderEntry EntryFromFindData(const WIN32_FIND_DATAW& data) {
  // The listing carries the same attributes the directory test asks for, so
  // no entry needs a second query.
  const DWORD attributes = data.dwFileAttributes;
  return {Utf8FromWide(data.cFileName),
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::Directory : EntryType::File,
          (attributes & kNeverVisitedAttributes) != 0};
}

bool SeekTo(HANDLE file, unsigned long long offset) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  if (!SeekTo(file, 0)) return false;
  while (!bytes.empty()) {
    const DWORD want = bytes.size() < 0x40000000 ? static_cast<DWORD>(bytes.size()) : 0x40000000;
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), want, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// True when the file's whole contents are `bytes`; `size` is its size.
bool HoldsExactly(HANDLE file, unsigned long long size, std::string_view bytes) {
  if (size != bytes.size() || !SeekTo(file, 0)) return false;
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

class Win32FileSystem final : public FileSystem {
 public:
  PathStyle Style() const override { return PathStyle::Windows; }

  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    const std::wstring pattern = WideFromUtf8(WithTrailingSeparator(folder, PathStyle::Windows) + "*.*");
    WIN32_FIND_DATAW data;
    FindHandle find(::FindFirstFileW(pattern.c_str(), &data));
    listing.identity = {};
    listing.entries.clear();
    // Only a drive root can hold nothing at all, not even "." and "..".
    if (!find.valid()) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
      if (!IsDotOrDotDot(data.cFileName)) listing.entries.push_back(EntryFromFindData(data));
    } while (::FindNextFileW(find.get(), &data));
    return ::GetLastError() == ERROR_NO_MORE_FILES;
  }

  bool IsDirectory(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  WriteOutcome WriteWholeFile(const std::string& path, std::string_view bytes) override {
    // Opened rather than created-always, so a playlist that already holds
    // these bytes keeps its time stamp; the checks below refuse exactly the
    // files that creating-always would refuse.
    FileHandle file(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return WriteOutcome::CannotCreate;
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    // A device name such as CON.m3u8 opens the device, not a file.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return WriteOutcome::CannotCreate;
    unsigned long long size = 0;
    if (existed) {
      BY_HANDLE_FILE_INFORMATION info;
      if (!::GetFileInformationByHandle(file.get(), &info)) return WriteOutcome::CannotCreate;
      // Windows refuses to replace a hidden or system file and to write a
      // read-only one; Wine run as root would let all three through.
      if ((info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
        return WriteOutcome::CannotCreate;
      }
      size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
      if (HoldsExactly(file.get(), size, bytes)) {
        return file.Close() ? WriteOutcome::Unchanged : WriteOutcome::WriteFailed;
      }
    }
    if (!WriteAll(file.get(), bytes)) return WriteOutcome::WriteFailed;
    if (size > bytes.size() && !::SetEndOfFile(file.get())) return WriteOutcome::WriteFailed;
    return file.Close() ? WriteOutcome::Written : WriteOutcome::WriteFailed;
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
