#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/MountInfo.h"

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

void AddEntry(FolderListing& listing, const char* name, unsigned char type) {
  const EntryType entryType = TypeFromDirent(type);
  if (listing.keep && !listing.keep(name, entryType)) return;
  listing.entries.push_back({listing.names.Keep(name), entryType, name[0] == '.', type == DT_LNK});
}

// Takes in the entries of one read.
void TakeEntries(FolderListing& listing, const char* bytes, ssize_t n) {
  // Room for every entry read, in one allocation rather than a vector's
  // doubling steps: most folders come whole in the first read. A large
  // one still grows by doubling, not by one read at a time.
  std::size_t read = 0;
  std::size_t nameBytes = 0;
  for (ssize_t offset = 0; offset < n; ++read) {
    const auto* entry = reinterpret_cast<const dirent64*>(bytes + offset);
    offset += entry->d_reclen;
    nameBytes += std::strlen(entry->d_name);
  }
  std::vector<FolderEntry>& entries = listing.entries;
  if (entries.capacity() < entries.size() + read) {
    entries.reserve(std::max(entries.size() + read, 2 * entries.capacity()));
  }
  listing.names.Reserve(nameBytes);
  for (ssize_t offset = 0; offset < n;) {
    const auto* entry = reinterpret_cast<const dirent64*>(bytes + offset);
    offset += entry->d_reclen;
    if (!IsDotOrDotDot(entry->d_name)) AddEntry(listing, entry->d_name, entry->d_type);
  }
}

ssize_t ReadSome(int fd, std::vector<char>& buffer) {
  ssize_t n = 0;
  do {
    n = ::getdents64(fd, buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  return n;
}

// Reads the rest of a folder's entries on a thread of its own while the
// caller takes in those read before: for a listing the whole run waits on
// (a root's, among its 50,000 playlists), the kernel's part and the
// caller's then overlap, where they would add up.
class EntriesReadAhead {
 public:
  // Throws std::system_error when no thread can be started.
  explicit EntriesReadAhead(int fd) : fd_(fd), reader_([this] { ReadAll(); }) {}
  EntriesReadAhead(const EntriesReadAhead&) = delete;
  EntriesReadAhead& operator=(const EntriesReadAhead&) = delete;
  ~EntriesReadAhead() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    reader_.join();
  }

  // Takes in every read that follows; false with errno set when one fails.
  bool TakeAll(FolderListing& listing) {
    for (;;) {
      Batch& read = reads_[taken_ % kReads];
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return filled_ > taken_; });
      }
      // Filled and not taken: the reader leaves it alone until it is.
      if (read.n < 0) {
        errno = read.error;
        return false;
      }
      if (read.n == 0) return true;
      TakeEntries(listing, read.bytes.data(), read.n);
      {
        const std::lock_guard lock(mutex_);
        ++taken_;
      }
      changed_.notify_all();
    }
  }

 private:
  static constexpr std::size_t kReads = 4;
  struct Batch {
    std::vector<char> bytes = std::vector<char>(64 * 1024);
    ssize_t n = 0;
    int error = 0;
  };

  void ReadAll() {
    for (std::size_t next = 0;; ++next) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || next - taken_ < kReads; });
        if (stop_) return;
      }
      Batch& read = reads_[next % kReads];
      read.n = ReadSome(fd_, read.bytes);
      read.error = read.n < 0 ? errno : 0;
      {
        const std::lock_guard lock(mutex_);
        ++filled_;
      }
      changed_.notify_all();
      if (read.n <= 0) return;
    }
  }

  const int fd_;
  std::array<Batch, kReads> reads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;  // reads the reader has made
  std::size_t taken_ = 0;   // reads taken in
  bool stop_ = false;
  // Last: started once all it uses is made.
  std::thread reader_;
};

// Reads the entries straight from the kernel (Linux's getdents64): readdir
// over fdopendir would add an fstat and two fcntl calls per folder, which on
// a large library cost more than the listing itself.
bool ReadEntries(int fd, FolderListing& listing, std::vector<char>& buffer) {
  listing.entries.clear();
  listing.names.Clear();
  ssize_t n = ReadSome(fd, buffer);
  if (n < 0) return false;
  if (n == 0) return true;
  // A first read that fills most of the buffer is a large folder's.
  if (listing.readAhead && static_cast<std::size_t>(n) > buffer.size() / 2) {
    std::optional<EntriesReadAhead> ahead;
    try {
      ahead.emplace(fd);
    } catch (const std::system_error&) {
      // Read here, one read after another.
    }
    if (ahead) {
      TakeEntries(listing, buffer.data(), n);
      return ahead->TakeAll(listing);
    }
  }
  for (;;) {
    TakeEntries(listing, buffer.data(), n);
    n = ReadSome(fd, buffer);
    if (n < 0) return false;
    if (n == 0) return true;
  }
}

std::string ErrorText(int error) {
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);
}

// File systems that answer over a network or from a process in user space
// (statfs's f_type, as <linux/magic.h> and the file systems' own sources
// name them): each request waits a round trip.
bool IsRemote(unsigned long type) {
  switch (type) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE (sshfs, glusterfs, rclone, s3fs, …)
    case 0x01021997:  // 9p
    case 0x00C36400:  // Ceph
    case 0x6B414653:  // AFS
    case 0x5346414F:  // OpenAFS
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
    case 0x0BD00BD0:  // Lustre
    case 0x01161970:  // GFS2
    case 0x7461636F:  // OCFS2
    case 0x47504653:  // GPFS
      return true;
    default: return false;
  }
}

// statfs's f_type of every FUSE mount, a disk's or a share's.
constexpr unsigned long kFuseMagic = 0x65735546;

// Whether the FUSE mount `folder` lies on is a disk's, as
// /proc/self/mountinfo says; false when it cannot be told.
bool FuseFolderIsOnADisk(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return false;
  FileDescriptor fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  // The kernel gives the file's size as 0: read until it ends.
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return FuseMountIsOnADisk(text, major(info.st_dev), minor(info.st_dev), [](const std::string& path) {
    struct stat source {};
    return ::stat(path.c_str(), &source) == 0 && S_ISBLK(source.st_mode);
  });
}

// True for a file system of the kernel's own whose reads of a regular file
// stop short only at its end (they go through the page cache, which reads on
// until the count or the end): there, a read asked for one byte more than a
// playlist holds tells the file's end without its size. A FUSE driver, a
// share or any other system may give less and still not be at the end.
bool ReadsWhole(unsigned long type) {
  switch (type) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 alike
    case TMPFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC: return true;
    default: return false;
  }
}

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

ChangeOutcome ChangeFailed(int error, std::string& reason) {
  reason = ErrorText(error);
  if (error == ENOSYS || error == EOPNOTSUPP) return ChangeOutcome::NotSupported;
  return error == EPERM ? ChangeOutcome::NotPermitted : ChangeOutcome::Failed;
}

// True when a folder on the way to `path` below `dir` is a link that leads
// nowhere, or nowhere this user may look: what lies beyond it cannot be
// told gone.
bool PassesALinkThatLeadsNowhere(int dir, const std::string& path) {
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    struct stat info {};
    if (::fstatat(dir, folder.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(info.st_mode) && ::fstatat(dir, folder.c_str(), &info, 0) != 0) return true;
  }
  return false;
}

// Whether something is at `path` in `dir`, as FileSystem::Exists and
// PlaylistFolder::Exists say; `below` for a path below an open folder.
bool ExistsAt(int dir, const std::string& path, bool below) {
  struct stat info {};
  if (::fstatat(dir, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return true;
  const int error = errno;
  if (error != ENOENT && error != ENOTDIR) return true;
  return error == ENOENT && below && PassesALinkThatLeadsNowhere(dir, path);
}

class ReadOnlyFile final : public FileToRead {
 public:
  ReadOnlyFile(FileDescriptor fd, const struct stat& info) : fd_(std::move(fd)), info_(info), asked_(true) {}
  // Opened on a listing's word: asked what it is once something needs it.
  explicit ReadOnlyFile(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileOwnership Ownership() const override {
    const struct stat& info = Info();
    return {info.st_uid, info.st_gid, info.st_mode & 07777u, true};
  }
  FileMarks Marks() const override { return {}; }
  FileStamp Stamp() const override { return StampOf(Info()); }
  std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::pread(fd_.get(), buffer, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  bool SizeKnown() const override { return asked_; }
  // A file that cannot say what it is counts as none.
  bool IsRegular() override { return S_ISREG(Info().st_mode); }

 private:
  const struct stat& Info() const {
    if (!asked_ && ::fstat(fd_.get(), &info_) != 0) info_ = {};
    asked_ = true;
    return info_;
  }
  FileDescriptor fd_;
  mutable struct stat info_ {};
  mutable bool asked_ = false;
};

// Opens `name` in `dir` read-only, following no link (unless asked to) and
// never waiting (a FIFO): an invalid descriptor, `kind` and `reason` saying
// why, where it cannot.
FileDescriptor OpenForReading(int dir, const std::string& name, NameKind& kind, std::string& reason,
                              bool followLink = false) {
  FileDescriptor fd(
      ::openat(dir, name.c_str(), O_RDONLY | (followLink ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) {
    kind = errno == ENOENT ? NameKind::Absent : errno == ELOOP ? NameKind::NotAFile : NameKind::File;
    reason = ErrorText(errno);
  }
  return fd;
}

// Opens `name` in `dir` as OpenForReading does, and keeps it only when it is
// a regular file.
std::unique_ptr<FileToRead> OpenRegularAt(int dir, const std::string& name, NameKind& kind, std::string& reason,
                                          bool followLink = false) {
  FileDescriptor fd = OpenForReading(dir, name, kind, reason, followLink);
  if (!fd.valid()) return nullptr;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    reason = ErrorText(errno);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    kind = NameKind::NotAFile;
    return nullptr;
  }
  kind = NameKind::File;
  return std::make_unique<ReadOnlyFile>(std::move(fd), info);
}

class NewFile final : public FileToWrite {
 public:
  explicit NewFile(FileDescriptor fd) : fd_(std::move(fd)) {}
  bool Ownership(FileOwnership& now, std::string& reason) override {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return Fail(errno, reason);
    now = {info.st_uid, info.st_gid, info.st_mode & 07777u, true, info.st_uid == ::geteuid()};
    return true;
  }
  ChangeOutcome ChangeOwner(std::uint32_t owner, std::uint32_t group, std::string& reason) override {
    if (::fchown(fd_.get(), owner, group) == 0) return ChangeOutcome::Changed;
    return ChangeFailed(errno, reason);
  }
  ChangeOutcome ChangeMode(std::uint32_t mode, std::string& reason) override {
    if (::fchmod(fd_.get(), mode) == 0) return ChangeOutcome::Changed;
    return ChangeFailed(errno, reason);
  }
  bool Write(std::string_view bytes, std::string& reason) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail(n < 0 ? errno : EIO, reason);
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  bool Close(std::string& reason) override { return fd_.Close() || Fail(errno, reason); }

 private:
  static bool Fail(int error, std::string& reason) {
    reason = ErrorText(error);
    return false;
  }
  FileDescriptor fd_;
};

// What looking up names of a folder in another case showed.
enum class CaseFinding : std::uint8_t { Kept, Ignored, NothingToTell };

// Looks up the first few entries of the open folder `dir` with the case of
// every ASCII letter turned: one of them missing means the folder keeps
// case, all found that it ignores case. Nothing to tell by in a folder
// without an entry with a letter. One read of the folder, nothing written.
CaseFinding FindCaseRule(int dir) {
  // More than one found alike rules out a folder that happens to hold both
  // spellings of its first name.
  constexpr int kMostLooked = 8;
  // An offset of its own, so no other reader of `dir` is moved.
  FileDescriptor own(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!own.valid()) return CaseFinding::NothingToTell;
  alignas(dirent64) char buffer[8192];
  const ssize_t n = ::getdents64(own.get(), buffer, sizeof buffer);
  int found = 0;
  for (ssize_t offset = 0; offset < n && found < kMostLooked;) {
    const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
    offset += entry->d_reclen;
    std::string turned = entry->d_name;
    bool letters = false;
    for (char& c : turned) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        c = static_cast<char>(c ^ 0x20);
        letters = true;
      }
    }
    if (!letters) continue;
    struct stat info {};
    if (::fstatat(dir, turned.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      ++found;
    } else if (errno == ENOENT) {
      return CaseFinding::Kept;
    }
  }
  return found > 0 ? CaseFinding::Ignored : CaseFinding::NothingToTell;
}

// Folders kept open at once, at most: a walk ahead on a deep tree keeps a
// folder open for each level with subfolders yet to list, and the process
// may open only so many files. Past it, a subfolder is opened by its path.
int MostFoldersKept() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 512;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur / 4, 512));
}

// The folders one file system's listings keep open, against the bound.
struct KeptCount {
  const int most = MostFoldersKept();
  std::atomic<int> now{0};
};

bool ListAt(int parent, const char* name, FolderListing& listing, KeptCount& kept);

// A folder held open: the root for the run, where every playlist is
// compared, staged and renamed relative to it, so a root swapped for a link
// while the run goes on cannot send a write elsewhere; a folder a listing
// kept for its subfolders and files, which counts against the bound on
// folders kept open and gives its place back when it goes; or a folder of
// the run's own, removed relative to its parent when it goes. The folders
// it lies in are held open by their owners for as long as it lives.
class OpenedFolder final : public PlaylistFolder {
 public:
  // Opened by its path, or kept by a listing (`counted`, as it takes a
  // place among the folders kept open).
  OpenedFolder(FileDescriptor fd, KeptCount& kept, bool counted)
      : dir_(std::move(fd)), kept_(kept), counted_(counted), target_(dir_.get()) {}
  // Made as `name` in `parent`; its moves go to and from `target`.
  OpenedFolder(FileDescriptor fd, KeptCount& kept, int parent, std::string name, int target)
      : dir_(std::move(fd)), kept_(kept), counted_(false), target_(target), parent_(parent), name_(std::move(name)) {}
  ~OpenedFolder() override {
    if (counted_) --kept_.now;
    if (parent_ >= 0) ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
  }

  bool List(const std::string& name, FolderListing& listing) const override {
    return ListAt(dir_.get(), name.c_str(), listing, kept_);
  }
  bool ListedNamesAreExact() const override { return true; }
  std::size_t LongestName() const override {
    // Asked of the folder only once something asks it: a folder a walk
    // kept is rarely asked at all.
    long longest = longestName_.load(std::memory_order_relaxed);
    if (longest < 0) {
      longest = std::max(::fpathconf(dir_.get(), _PC_NAME_MAX), 0L);
      longestName_.store(longest, std::memory_order_relaxed);
    }
    return static_cast<std::size_t>(longest);
  }
  bool Exists(const std::string& path) const override { return ExistsAt(dir_.get(), path, true); }

  bool Look(const std::string& name, NameKind& kind, FileMarks& marks, std::string& reason) override {
    marks = {};
    struct stat info {};
    if (::fstatat(dir_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      kind = S_ISREG(info.st_mode) ? NameKind::File : NameKind::NotAFile;
      return true;
    }
    if (errno != ENOENT) {
      reason = ErrorText(errno);
      return false;
    }
    kind = NameKind::Absent;
    return true;
  }

  std::unique_ptr<FileToRead> OpenToRead(const std::string& name, NameKind& kind, std::string& reason) override {
    // In a folder of the run's own, looked at first: nothing but this run
    // renames into it, so what the look sees is what the open finds, and a
    // device is never opened.
    struct stat info {};
    if (parent_ >= 0 && ::fstatat(dir_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      kind = errno == ENOENT ? NameKind::Absent : NameKind::File;
      reason = ErrorText(errno);
      return nullptr;
    }
    if (parent_ >= 0 && !S_ISREG(info.st_mode)) {
      kind = NameKind::NotAFile;
      return nullptr;
    }
    return OpenRegularAt(dir_.get(), name, kind, reason);
  }

  std::unique_ptr<FileToRead> OpenListedFile(const std::string& name, NameKind& kind, std::string& reason) override {
    if (parent_ >= 0 || !ReadsFilesWhole()) return OpenToRead(name, kind, reason);
    FileDescriptor fd = OpenForReading(dir_.get(), name, kind, reason);
    if (!fd.valid()) return nullptr;
    kind = NameKind::File;
    return std::make_unique<ReadOnlyFile>(std::move(fd));
  }

  std::unique_ptr<FileToRead> OpenTrack(const std::string& name, std::string& reason) override {
    NameKind kind = NameKind::Absent;
    std::unique_ptr<FileToRead> file = OpenRegularAt(dir_.get(), name, kind, reason, true);
    if (!file && kind == NameKind::NotAFile) reason = "not a regular file";
    return file;
  }

  bool ModifiedTime(const std::string& name, std::int64_t& modified) override {
    struct stat info {};
    if (::fstatat(dir_.get(), name.c_str(), &info, 0) != 0) return false;
    modified = StampOf(info).modified;
    return true;
  }

  bool MayReplace(const std::string& name, const FileToRead&, std::string& reason) override {
    if (::faccessat(dir_.get(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) return true;
    // Gone since: the rename makes a new playlist of it.
    if (errno == ENOENT) return true;
    reason = ErrorText(errno);
    return false;
  }

  // Made exclusively and opened without following a link: a link planted at
  // the name in the moment between is refused, never written through.
  std::unique_ptr<PlaylistFolder> MakeFolder(const std::string& name, CreateResult& result,
                                             std::string& reason) override {
    if (::mkdirat(dir_.get(), name.c_str(), 0700) != 0) {
      result = errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
      reason = ErrorText(errno);
      return nullptr;
    }
    FileDescriptor fd(::openat(dir_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
      result = CreateResult::Failed;
      reason = ErrorText(errno);
      ::unlinkat(dir_.get(), name.c_str(), AT_REMOVEDIR);
      return nullptr;
    }
    result = CreateResult::Created;
    return std::make_unique<OpenedFolder>(std::move(fd), kept_, dir_.get(), name, target_);
  }

  bool NamesIgnoreCase() override {
    CaseFinding found = FindCaseRule(dir_.get());
    // An empty folder (a new --into folder) still has its own name, in its
    // parent, which lies on the same file system unless the folder is the
    // root of a mount.
    if (found == CaseFinding::NothingToTell) {
      const FileDescriptor parent(::openat(dir_.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      struct stat mine {};
      struct stat theirs {};
      if (parent.valid() && ::fstat(dir_.get(), &mine) == 0 && ::fstat(parent.get(), &theirs) == 0 &&
          mine.st_dev == theirs.st_dev) {
        found = FindCaseRule(parent.get());
      }
    }
    return found == CaseFinding::Ignored;
  }

  bool MayMakeFolder(std::string& reason) override {
    // mkdirat says a read-only mount before a missing permission, and the
    // access check of a user without the permission would say it the other
    // way round.
    struct statvfs mount {};
    int error = ::fstatvfs(dir_.get(), &mount) == 0 && (mount.f_flag & ST_RDONLY) != 0 ? EROFS : 0;
    if (error == 0 && ::faccessat(dir_.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) error = errno;
    if (error == 0) return true;
    reason = ErrorText(error);
    return false;
  }

  std::unique_ptr<FileToWrite> MakeFile(const std::string& name, bool keepPrivate, CreateResult& result,
                                        std::string& reason) override {
    FileDescriptor file(::openat(dir_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 keepPrivate ? 0600 : 0666));
    if (!file.valid()) {
      result = errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
      reason = ErrorText(errno);
      return nullptr;
    }
    result = CreateResult::Created;
    return std::make_unique<NewFile>(std::move(file));
  }

  bool MoveIntoPlace(const std::string& name, const std::string& target, std::string& reason) override {
    if (::renameat(dir_.get(), name.c_str(), target_, target.c_str()) == 0) return true;
    reason = ErrorText(errno);
    return false;
  }

  MoveResult MoveHere(const std::string& source, const std::string& name, std::string& reason) override {
    if (::renameat(target_, source.c_str(), dir_.get(), name.c_str()) == 0) return MoveResult::Moved;
    if (errno == ENOENT) return MoveResult::Absent;
    reason = ErrorText(errno);
    return MoveResult::Failed;
  }

  MoveResult MoveOutUnlessTaken(const std::string& name, const std::string& target, std::string& reason) override {
    if (::renameat2(dir_.get(), name.c_str(), target_, target.c_str(), RENAME_NOREPLACE) == 0) {
      return MoveResult::Moved;
    }
    if (errno == EEXIST) return MoveResult::Taken;
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return MoveResult::Unsupported;
    reason = ErrorText(errno);
    return MoveResult::Failed;
  }

  bool Remove(const std::string& name, std::string& reason) override {
    if (::unlinkat(dir_.get(), name.c_str(), 0) == 0) return true;
    reason = ErrorText(errno);
    return false;
  }

 private:
  FileDescriptor dir_;
  KeptCount& kept_;
  const bool counted_;
  // Where its moves go: the folder opened by its path that it lies in.
  const int target_;
  // Where it was made, by the run, or -1.
  const int parent_ = -1;
  const std::string name_;
  mutable std::atomic<long> longestName_{-1};
  // Asked once: -1 not yet, then 0 or 1.
  mutable std::atomic<int> readsWhole_{-1};

  bool ReadsFilesWhole() const {
    int whole = readsWhole_.load(std::memory_order_relaxed);
    if (whole < 0) {
      struct statfs info {};
      whole = ::fstatfs(dir_.get(), &info) == 0 && ReadsWhole(static_cast<unsigned long>(info.f_type)) ? 1 : 0;
      readsWhole_.store(whole, std::memory_order_relaxed);
    }
    return whole == 1;
  }
};

// Whether opening a folder crossed onto another mount.
enum class Crossing : std::uint8_t { No, Yes, Unknown };

// Opens the folder `name` of the open folder `parent` to list it. The
// kernel can refuse to cross a mount on the way (openat2's RESOLVE_NO_XDEV,
// since Linux 5.6), so a folder on its parent's mount, as nearly every one
// of a library is, needs no question of its own (an fstat a folder, a tenth
// of a warm rerun's system time); one across a mount is opened again and
// asked. A path from the working folder crosses what lies above the root,
// so it is opened as it was.
int OpenFolderAt(int parent, const char* name, Crossing& crossing) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // Off once the kernel or a sandbox refuses the call itself.
  static std::atomic<bool> mayRefuseCrossing{true};
  crossing = Crossing::Unknown;
  if (parent != AT_FDCWD && mayRefuseCrossing.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = kFlags;
    how.resolve = RESOLVE_NO_XDEV;
    const int fd = static_cast<int>(::syscall(SYS_openat2, parent, name, &how, sizeof how));
    if (fd >= 0) {
      crossing = Crossing::No;
      return fd;
    }
    if (errno == EXDEV) {
      crossing = Crossing::Yes;
    } else if (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG) {
      mayRefuseCrossing.store(false, std::memory_order_relaxed);
    } else {
      return -1;
    }
  }
  return ::openat(parent, name, kFlags);
}

bool ListAt(int parent, const char* name, FolderListing& listing, KeptCount& kept) {
  // Each thread keeps its own buffer for the whole walk, so no folder pays
  // for one of its own.
  thread_local std::vector<char> buffer(64 * 1024);
  listing.open.reset();
  listing.failure.clear();
  const auto fail = [&listing](int error) {
    listing.failure = ErrorText(error);
    return false;
  };
  Crossing crossing = Crossing::Unknown;
  FileDescriptor fd(OpenFolderAt(parent, name, crossing));
  if (!fd.valid()) return fail(errno);
  if (crossing == Crossing::No) {
    // On its parent's mount: its device is the parent's, and what it is
    // otherwise is asked only where a link makes it matter.
    listing.identity = {listing.above.device, 0, false, listing.above.DeviceKnown()};
  } else {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail(errno);
    listing.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
    // Asked only where the walk crosses onto another file system, which a
    // music library does rarely.
    const bool crossed =
        crossing == Crossing::Yes || (listing.above.DeviceKnown() && listing.above.device != listing.identity.device);
    if (crossed && IsSystemsOwn(fd.get())) return false;
  }
  if (!ReadEntries(fd.get(), listing, buffer)) return fail(errno);
  if (listing.keepOpen && ++kept.now <= kept.most) {
    listing.open = std::make_shared<OpenedFolder>(std::move(fd), kept, true);
  } else if (listing.keepOpen) {
    --kept.now;
  }
  return true;
}

class LinuxFileSystem final : public FileSystem {
 public:
  PathStyle Style() const override { return PathStyle::Posix; }

  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    return ListAt(AT_FDCWD, folder.c_str(), listing, kept_);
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

  bool Exists(const std::string& path) override { return ExistsAt(AT_FDCWD, path, false); }

  std::uint64_t ProcessNumber() const override { return processNumber_; }

  std::unique_ptr<PlaylistFolder> OpenPlaylistFolder(const std::string& folder, std::string& reason) override {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
      reason = ErrorText(errno);
      return nullptr;
    }
    return std::make_unique<OpenedFolder>(std::move(fd), kept_, false);
  }

  StorageKind StorageOf(const std::string& folder) override {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) return StorageKind::Local;
    const auto type = static_cast<unsigned long>(info.f_type);
    // A FUSE driver of a disk's file system (exfat-fuse, ntfs-3g) answers
    // from a disk of this machine; statfs tells it from sshfs by nothing
    // but the mount's type and source.
    if (type == kFuseMagic && FuseFolderIsOnADisk(folder)) return StorageKind::Local;
    return IsRemote(type) ? StorageKind::Remote : StorageKind::Local;
  }

  bool MakeFolder(const std::string& path, std::string& reason) override {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    reason = ErrorText(errno);
    return false;
  }

  std::string ResolvedPath(const std::string& path) override {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
  }

 private:
  KeptCount kept_;
  // Asked once: getpid is a system call of its own each time.
  const std::uint64_t processNumber_ = static_cast<std::uint64_t>(::getpid());
};

}  // namespace

std::string AccessDeniedText() { return ErrorText(EACCES); }

std::unique_ptr<FileSystem> MakeNativeFileSystem() { return std::make_unique<LinuxFileSystem>(); }

}  // namespace rivulist
