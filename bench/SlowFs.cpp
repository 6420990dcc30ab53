// A pass-through file system that waits a set time in every operation, so a
// benchmark can show how a walk behaves on a network share, where each
// listing, open, write and close is a round trip.
//
//   slow_fs BACKING MOUNTPOINT [MICROSECONDS] [-f]
//
// Every operation sleeps MICROSECONDS (500 by default), then does the same
// to BACKING. Requests are served on many threads, as a share answers many
// clients' requests at once. Unmount with `fusermount3 -u MOUNTPOINT`.

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The resolved BACKING folder, with no slash at its end unless it is the root itself. This and the
// delay are written in main before fuse_main starts serving, and only read after that, so the
// serving threads share them without a lock.
std::string g_backing;
std::chrono::microseconds g_delay{500};

// FUSE paths are absolute within the mount, so plain joining is enough: "/a/b" over "/srv/music"
// gives "/srv/music/a/b", and the mount's root "/" gives "/srv/music/".
std::string Real(const char* path) { return g_backing + path; }

// Sleeps only the thread serving this request, so waits overlap: eight listings served at once
// take about 500 microseconds together, while eight in a row take 4000.
void RoundTrip() { std::this_thread::sleep_for(g_delay); }

// Turns the -1 and errno of a system call into the negative error libfuse expects: a missing file
// (ENOENT, 2) becomes -2, while a read of 4096 bytes stays 4096. It must run right after the call,
// before anything else can change errno.
int Result(int value) { return value < 0 ? -errno : value; }

void* Init(fuse_conn_info*, fuse_config* config) {
  // A client of a share caches what it learnt for a moment, names found
  // missing included (NFS's lookupcache, SMB's directory cache).
  config->use_ino = 1;
  config->entry_timeout = 1.0;
  config->attr_timeout = 1.0;
  // In seconds. While an entry lives, the kernel answers from its cache and no wait is paid, so a
  // name made directly in BACKING can stay missing through the mount for up to a second.
  config->negative_timeout = 1.0;
  return nullptr;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info* file) {
  RoundTrip();
  // With an open file, fh holds the descriptor that Open or Create stored, which still works if
  // the path was renamed meanwhile.
  if (file != nullptr) return Result(::fstat(static_cast<int>(file->fh), info));
  return Result(::lstat(Real(path).c_str(), info));
}

int Access(const char* path, int mode) {
  RoundTrip();
  return Result(::access(Real(path).c_str(), mode));
}

int ReadLink(const char* path, char* buffer, size_t size) {
  RoundTrip();
  // readlink writes no terminator, so one byte is kept for it: the target "a/b" gives n = 3 and
  // the zero goes to buffer[3]. libfuse wants 0 on success here, not the length.
  const ssize_t n = ::readlink(Real(path).c_str(), buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}

int OpenDir(const char* path, fuse_file_info* file) {
  RoundTrip();
  DIR* dir = ::opendir(Real(path).c_str());
  if (dir == nullptr) return -errno;
  // The handle owns the stream until ReleaseDir closes it; for files the same field holds a
  // descriptor instead.
  file->fh = reinterpret_cast<std::uintptr_t>(dir);
  return 0;
}

// Ignores the offset and passes 0 to fill, so libfuse keeps the whole listing and a large folder
// costs one wait, not one for each chunk.
int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* file, fuse_readdir_flags) {
  RoundTrip();
  DIR* dir = reinterpret_cast<DIR*>(file->fh);
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    struct stat info {};
    info.st_ino = entry->d_ino;
    // Moves the entry's type into the file type bits of a mode: DT_DIR, 4, becomes 0040000. The
    // permission bits stay zero; real attributes come from GetAttr.
    info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}

int ReleaseDir(const char*, fuse_file_info* file) {
  RoundTrip();
  ::closedir(reinterpret_cast<DIR*>(file->fh));
  return 0;
}

int MakeDir(const char* path, mode_t mode) {
  RoundTrip();
  return Result(::mkdir(Real(path).c_str(), mode));
}

int Unlink(const char* path) {
  RoundTrip();
  return Result(::unlink(Real(path).c_str()));
}

int RemoveDir(const char* path) {
  RoundTrip();
  return Result(::rmdir(Real(path).c_str()));
}

int SymLink(const char* target, const char* path) {
  RoundTrip();
  // The target is stored as given, without the BACKING prefix, so that ReadLink hands back the
  // same text.
  return Result(::symlink(target, Real(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
  RoundTrip();
  // renameat2 because it takes the flags, such as RENAME_NOREPLACE, which plain rename cannot.
  return Result(::renameat2(AT_FDCWD, Real(from).c_str(), AT_FDCWD, Real(to).c_str(), flags));
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* file) {
  RoundTrip();
  if (file != nullptr) return Result(::fchmod(static_cast<int>(file->fh), mode));
  return Result(::chmod(Real(path).c_str(), mode));
}

int ChangeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info* file) {
  RoundTrip();
  if (file != nullptr) return Result(::fchown(static_cast<int>(file->fh), uid, gid));
  return Result(::lchown(Real(path).c_str(), uid, gid));
}

int Truncate(const char* path, off_t size, fuse_file_info* file) {
  RoundTrip();
  if (file != nullptr) return Result(::ftruncate(static_cast<int>(file->fh), size));
  return Result(::truncate(Real(path).c_str(), size));
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info* file) {
  RoundTrip();
  if (file != nullptr) return Result(::futimens(static_cast<int>(file->fh), times));
  // Changes a symbolic link's own times, as lchown above changes its own owner.
  return Result(::utimensat(AT_FDCWD, Real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int Create(const char* path, mode_t mode, fuse_file_info* file) {
  RoundTrip();
  const int fd = ::open(Real(path).c_str(), file->flags, mode);
  if (fd < 0) return -errno;
  file->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  RoundTrip();
  const int fd = ::open(Real(path).c_str(), file->flags);
  if (fd < 0) return -errno;
  file->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  RoundTrip();
  // pread leaves the descriptor's position alone, so several threads can read one open file at
  // different offsets at once.
  return Result(static_cast<int>(::pread(static_cast<int>(file->fh), buffer, size, offset)));
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  RoundTrip();
  return Result(static_cast<int>(::pwrite(static_cast<int>(file->fh), buffer, size, offset)));
}

int StatFs(const char* path, struct statvfs* info) {
  RoundTrip();
  return Result(::statvfs(Real(path).c_str(), info));
}

// The kernel sends this at each close of a descriptor and close waits for the answer, so the round
// trip of a close is paid here. The file stays open, as a duplicated descriptor may still use it.
int Flush(const char*, fuse_file_info*) {
  RoundTrip();
  return 0;
}

// Comes once, after the last use of the open file, and the caller's close does not wait for it, so
// it adds no sleep.
int Release(const char*, fuse_file_info* file) {
  ::close(static_cast<int>(file->fh));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: slow_fs BACKING MOUNTPOINT [MICROSECONDS] [-f]\n");
    return 2;
  }
  char resolved[PATH_MAX];
  // Must be absolute: without -f, fuse_main moves to the background and changes the working
  // directory to "/", where a relative BACKING would no longer lead to the folder.
  if (::realpath(argv[1], resolved) == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  g_backing = resolved;
  bool foreground = false;
  // The delay and -f may come in either order; of several delays the last one counts.
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "-f") == 0) {
      foreground = true;
    } else {
      g_delay = std::chrono::microseconds(std::atol(argv[i]));
    }
  }

  fuse_operations operations = {};
  operations.init = Init;
  operations.getattr = GetAttr;
  operations.access = Access;
  operations.readlink = ReadLink;
  operations.opendir = OpenDir;
  operations.readdir = ReadDir;
  operations.releasedir = ReleaseDir;
  operations.mkdir = MakeDir;
  operations.unlink = Unlink;
  operations.rmdir = RemoveDir;
  operations.symlink = SymLink;
  operations.rename = Rename;
  operations.chmod = ChangeMode;
  operations.chown = ChangeOwner;
  operations.truncate = Truncate;
  operations.utimens = SetTimes;
  operations.create = Create;
  operations.open = Open;
  operations.read = Read;
  operations.write = Write;
  operations.statfs = StatFs;
  operations.flush = Flush;
  operations.release = Release;

  // libfuse gets a command line of its own, as it would take BACKING and the delay for its own
  // arguments. default_permissions has the kernel check modes and owners, since the calls here run
  // with this process's rights; allow_other admits users besides the one who mounted.
  std::vector<char*> args = {argv[0], argv[2], const_cast<char*>("-o"),
                             const_cast<char*>("default_permissions,allow_other")};
  if (foreground) args.push_back(const_cast<char*>("-f"));
  return fuse_main(static_cast<int>(args.size()), args.data(), &operations, nullptr);
}
