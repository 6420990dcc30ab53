#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace rivulist {

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the result: on network file systems a failed
  // write may only show at close.
  bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

EntryType TypeFromDirent(unsigned char type) {
  switch (type) {
    case DT_REG: return EntryType::File;
    case DT_DIR: return EntryType::Directory;
    default: return EntryType::Unknown;
  }
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Stores the entry into the listing's next slot. The slots past the count are
// kept from an earlier listing, so a caller that reuses one listing object
// gets most names without allocating.
void AddEntry(FolderListing& listing, std::size_t& count, const char* name, unsigned char type) {
  if (count == listing.entries.size()) listing.entries.emplace_back();
  FolderEntry& entry = listing.entries[count++];
  entry.name.assign(name);
  entry.type = TypeFromDirent(type);
  entry.hidden = name[0] == '.';
}

// Reads the entries straight from the kernel (Linux's getdents64): readdir
// over fdopendir would add an fstat and two fcntl calls per folder, which on
// a large library cost more than the listing itself.
bool ReadEntries(int fd, FolderListing& listing, std::vector<char>& buffer) {
  std::size_t count = 0;
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    for (ssize_t offset = 0; offset < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
      offset += entry->d_reclen;
      if (!IsDotOrDotDot(entry->d_name)) AddEntry(listing, count, entry->d_name, entry->d_type);
    }
  }
  listing.entries.resize(count);
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  off_t offset = 0;
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += n;
  }
  return true;
}

// True when the file's whole contents are `bytes`; `size` is its size.
bool HoldsExactly(int fd, off_t size, std::string_view bytes) {
  if (size < 0 || static_cast<unsigned long long>(size) != bytes.size()) return false;
  char buffer[16384];
  off_t offset = 0;
  while (!bytes.empty()) {
    const size_t want = bytes.size() < sizeof buffer ? bytes.size() : sizeof buffer;
    const ssize_t n = ::pread(fd, buffer, want, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (std::memcmp(buffer, bytes.data(), static_cast<size_t>(n)) != 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += n;
  }
  return true;
}

class PosixFileSystem final : public FileSystem {
 public:
  PathStyle Style() const override { return PathStyle::Posix; }

  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return false;
    listing.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
    return ReadEntries(fd.get(), listing, buffer_);
  }

  bool IsDirectory(const std::string& path) override {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  WriteOutcome WriteWholeFile(const std::string& path, std::string_view bytes) override {
    // O_NOFOLLOW: a link planted at the playlist's name must not redirect the
    // write to a file elsewhere. O_NONBLOCK keeps a FIFO there from hanging
    // the open; it is refused below as not a regular file.
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd.valid()) return WriteOutcome::CannotCreate;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return WriteOutcome::CannotCreate;
    if (HoldsExactly(fd.get(), info.st_size, bytes)) {
      return fd.Close() ? WriteOutcome::Unchanged : WriteOutcome::WriteFailed;
    }
    // Overwrite, then cut to length: truncating to zero first makes ext4
    // flush the file at close.
    if (!WriteAll(fd.get(), bytes)) return WriteOutcome::WriteFailed;
    if (static_cast<unsigned long long>(info.st_size) > bytes.size() &&
        ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) {
      return WriteOutcome::WriteFailed;
    }
    return fd.Close() ? WriteOutcome::Written : WriteOutcome::WriteFailed;
  }

  std::string ResolvedPath(const std::string& path) override {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
  }

 private:
  // Kept for the whole walk so no folder pays for its own.
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
};

}  // namespace

std::unique_ptr<FileSystem> MakeNativeFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace rivulist
