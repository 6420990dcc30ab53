#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rivulist {

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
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
  if (listing.keep && !listing.keep(name, TypeFromDirent(type))) return;
  if (count == listing.entries.size()) listing.entries.emplace_back();
  FolderEntry& entry = listing.entries[count++];
  entry.name.assign(name);
  entry.type = TypeFromDirent(type);
  entry.hidden = name[0] == '.';
  entry.link = type == DT_LNK;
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
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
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

std::string ErrorText(int error) {
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);
}

constexpr const char* kNotAFile = "Not a regular file";

// True when the folder lies on a file system the kernel makes up for its
// own use: a link to "/" then walks the disks, not every process's files.
// (devtmpfs says it is tmpfs, which may hold music, so /dev is entered; its
// link to /proc is not.)
bool IsSystemsOwn(int fd) {
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC: return true;
    default: return false;
  }
}

FileStamp StampOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Not an errno: the name was given to another file between two looks.
constexpr int kSwappedMeanwhile = -1;

// Renames `from` to `to` in the folder unless something is at `to`, and
// returns 0 or the error. Where the file system has no such rename (NFS,
// some FUSE ones), the file gets `to` as a second name and loses `from`
// only while both still name one file; only a swap in the instant between
// that look and the unlink could then lose the name of another file.
int MoveNoReplace(int dir, const char* from, const char* to) {
  if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  if (::linkat(dir, from, dir, to, 0) != 0) return errno;
  struct stat linked {
  }, still{};
  int error = 0;
  if (::fstatat(dir, to, &linked, AT_SYMLINK_NOFOLLOW) != 0 || ::fstatat(dir, from, &still, AT_SYMLINK_NOFOLLOW) != 0) {
    error = errno;
  } else if (!SameFile(linked, still)) {
    error = kSwappedMeanwhile;
  }
  if (error != 0) {
    ::unlinkat(dir, to, 0);
    return error;
  }
  if (::unlinkat(dir, from, 0) != 0) {
    const int error = errno;
    ::unlinkat(dir, to, 0);
    return error;
  }
  return 0;
}

// Moves `name` aside, removes it if it is the file `read` was taken of and
// otherwise moves it back: whatever is renamed over the name meanwhile is
// moved whole, looked at under a name of its own, and never removed.
RemoveOutcome RemoveIfStill(int dir, const std::string& name, const FileStamp& read,
                            const std::function<std::string()>& asideName, std::string& reason) {
  std::string aside;
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    aside = asideName();
    error = MoveNoReplace(dir, name.c_str(), aside.c_str());
  }
  // Another prune of the same folder removed it first.
  if (error == ENOENT) return RemoveOutcome::Removed;
  if (error == kSwappedMeanwhile) return RemoveOutcome::Changed;
  if (error != 0) {
    reason = ErrorText(error);
    return RemoveOutcome::Failed;
  }
  struct stat info {};
  if (::fstatat(dir, aside.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
      StampOf(info) == read) {
    if (::unlinkat(dir, aside.c_str(), 0) == 0 || errno == ENOENT) return RemoveOutcome::Removed;
    reason = ErrorText(errno);
  }
  error = MoveNoReplace(dir, aside.c_str(), name.c_str());
  if (error == 0) return reason.empty() ? RemoveOutcome::Changed : RemoveOutcome::Failed;
  // Yet another file took the name meanwhile: both are kept, this one
  // under the name it was moved aside to.
  reason = (reason.empty() ? std::string("it changed meanwhile") : reason) + "; kept as \"" + aside +
           "\": " + ErrorText(error);
  return RemoveOutcome::Failed;
}

// The root folder, held open for the run: every playlist is compared,
// written and renamed relative to it, so a root swapped for a link while the
// run goes on cannot send a write elsewhere.
class RootFolder final : public PlaylistFolder {
 public:
  explicit RootFolder(int fd) : dir_(fd), longestName_(LongestName(fd)) {}

  StagedPlaylist Stage(const std::string& name, std::string_view bytes, bool writeTemporary, NameSeen seen) override {
    const auto refuse = [&](std::string reason) {
      return StagedPlaylist(this, name, WriteOutcome::CannotCreate, {}, std::move(reason));
    };
    struct stat old {};
    // A first run would otherwise ask once per playlist for a name the
    // root's listing has just shown missing. Should one appear since, the
    // rename replaces it whole, as it would a moment later.
    // A name too long for the folder is refused as the look would refuse it.
    if (seen == NameSeen::Absent && name.size() > longestName_) seen = NameSeen::Unknown;
    bool exists = seen != NameSeen::Absent;
    if (seen == NameSeen::Unknown) {
      exists = ::fstatat(dir_.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
      if (!exists && errno != ENOENT) return refuse(ErrorText(errno));
      // A link, folder, FIFO or device there is refused before anything
      // opens it: opening a device may already act on it. A name the
      // listing showed as a regular file needs no such look first.
      if (exists && !S_ISREG(old.st_mode)) return refuse(kNotAFile);
    }
    // Replacing by rename needs only the folder's permission; the file's own
    // says whether this user may change the playlist.
    if (exists && ::faccessat(dir_.get(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return refuse(ErrorText(errno));
      exists = false;  // gone since: it is a new playlist after all
    }
    if (exists) {
      FileDescriptor current(
          ::openat(dir_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
      if (!current.valid()) {
        // Gone since: it is a new playlist after all. A link put there
        // since is refused as any link is.
        if (errno == ELOOP) return refuse(kNotAFile);
        if (errno != ENOENT) return refuse(ErrorText(errno));
        exists = false;
      } else {
        if (::fstat(current.get(), &old) != 0) return refuse(ErrorText(errno));
        if (!S_ISREG(old.st_mode)) return refuse(kNotAFile);
        if (HoldsExactly(current.get(), old.st_size, bytes)) return {this, name, WriteOutcome::Unchanged};
      }
    }
    const WriteOutcome outcome = exists ? WriteOutcome::Replaced : WriteOutcome::Created;
    if (!writeTemporary) return {this, name, outcome};

    std::string temporary;
    FileDescriptor file(-1);
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
      temporary = TemporaryName();
      // Exclusive, and never through a link: no two runs share a temporary
      // file, and none is planted for us. A replacement starts private and
      // gets the old file's permissions below.
      file = FileDescriptor(::openat(dir_.get(), temporary.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666));
      if (!file.valid() && errno != EEXIST) return refuse(ErrorText(errno));
    }
    if (!file.valid()) return refuse(ErrorText(EEXIST));
    // From here on the staged playlist owns the temporary file and removes
    // it on every path that does not put it in place.
    StagedPlaylist staged(this, name, outcome, temporary);
    const auto fail = [&](int error) {
      return StagedPlaylist(this, name, WriteOutcome::WriteFailed, {}, ErrorText(error));
    };
    if (exists) {
      // Keep the owner and group where this process may (root may), then
      // the permission bits, which a change of owner can clear.
      if (::fchown(file.get(), old.st_uid, old.st_gid) != 0 && errno != EPERM) return fail(errno);
      if (::fchmod(file.get(), old.st_mode & 07777) != 0) return fail(errno);
    }
    if (!WriteAll(file.get(), bytes)) return fail(errno != 0 ? errno : EIO);
    // On network file systems a failed write may only show at close.
    if (!file.Close()) return fail(errno);
    return staged;
  }

  bool Rename(const std::string& temporaryName, const std::string& name, std::string& reason) override {
    if (::renameat(dir_.get(), temporaryName.c_str(), dir_.get(), name.c_str()) == 0) return true;
    reason = ErrorText(errno);
    return false;
  }

  void Remove(const std::string& temporaryName) override { ::unlinkat(dir_.get(), temporaryName.c_str(), 0); }

  bool ReadSmallFile(const std::string& name, std::size_t maxBytes, std::string& bytes, FileStamp& stamp) override {
    // Looked at first: opening a device may already act on it, and a FIFO
    // is no playlist.
    struct stat looked {};
    if (::fstatat(dir_.get(), name.c_str(), &looked, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(looked.st_mode)) {
      return false;
    }
    // O_NONBLOCK: a FIFO put at the name since the look must not hold the
    // run; it is refused as not a regular file right after.
    FileDescriptor file(::openat(dir_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.valid()) return false;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes) return false;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pread(file.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      // Shrunk while read: what was read is not the whole file.
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    stamp = StampOf(info);
    return true;
  }

  RemoveOutcome RemoveFile(const std::string& name, const FileStamp& read, std::string& reason) override {
    const auto aside = [this] { return AsideName(); };
    return RemoveIfStill(dir_.get(), name, read, aside, reason);
  }

  bool Holds(const std::string& path) override {
    struct stat info {};
    if (::fstatat(dir_.get(), path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
  }

 private:
  // Hidden, and ending in neither the playlist nor any track extension, so
  // no walk or player takes it for one of theirs.
  std::string TemporaryName() { return prefix_ + std::to_string(next_.fetch_add(1)) + ".tmp"; }
  // Where a stale playlist waits while it is checked: hidden, apart from
  // the temporary files, and no track's or playlist's name either.
  std::string AsideName() { return prefix_ + std::to_string(next_.fetch_add(1)) + ".pruned"; }

  // The longest name the folder takes, in bytes; 0 when it does not say.
  static std::size_t LongestName(int fd) {
    const long longest = ::fpathconf(fd, _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : 0;
  }

  FileDescriptor dir_;
  const std::size_t longestName_;
  // Asked once: getpid is a system call of its own each time.
  const std::string prefix_ = ".rivulist-" + std::to_string(::getpid()) + "-";
  std::atomic<unsigned> next_{0};
};

class LinuxFileSystem final : public FileSystem {
 public:
  PathStyle Style() const override { return PathStyle::Posix; }

  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    // Each thread keeps its own buffer for the whole walk, so no folder pays
    // for one of its own.
    thread_local std::vector<char> buffer(64 * 1024);
    listing.failure.clear();
    const auto fail = [&listing](int error) {
      listing.failure = ErrorText(error);
      return false;
    };
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return fail(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail(errno);
    listing.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
    // Asked only where the walk crosses onto another file system, which a
    // music library does rarely.
    if (listing.above.known && listing.above.device != listing.identity.device && IsSystemsOwn(fd.get())) return false;
    return ReadEntries(fd.get(), listing, buffer) || fail(errno);
  }

  FolderIdentity IdentityOf(const std::string& folder) override {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return {};
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
  }

  bool IsDirectory(const std::string& path) override {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  bool Exists(const std::string& path) override {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
  }

  std::unique_ptr<PlaylistFolder> OpenPlaylistFolder(const std::string& folder, std::string& reason) override {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      reason = ErrorText(errno);
      return nullptr;
    }
    return std::make_unique<RootFolder>(fd);
  }

  std::string ResolvedPath(const std::string& path) override {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
  }
};

}  // namespace

std::unique_ptr<FileSystem> MakeNativeFileSystem() { return std::make_unique<LinuxFileSystem>(); }

}  // namespace rivulist
