#include "platform/ChangeWatch_win32.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/SystemCalls_win32.h"
#include "platform/WideText.h"

namespace rivulist {

namespace {

// Every change a run could care for: names coming and going at any depth,
// a file written, its attributes (hidden) changed.
constexpr DWORD kChangesAskedFor = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                   FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                   FILE_NOTIFY_CHANGE_SIZE;

// A network share passes on no more than 64 KiB of changes at once.
constexpr std::size_t kBufferBytes = 64 * 1024;

// The completion key of a packet that carries no read but asks the thread
// to look at the watches again: one to arm, to drop, or the end.
constexpr ULONG_PTR kLookAgain = 0;

class Handle {
 public:
  // The failure value of CreateFileW and of the other calls alike.
  explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      if (valid()) ::CloseHandle(handle_);
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr; }

 private:
  HANDLE handle_;
};

// One folder's watch: its handle and the buffer and OVERLAPPED the system
// writes into while a read is pending. Freed only once no read is.
struct Watch {
  enum class State : std::uint8_t {
    Arming,   // Add waits for the thread to start its first read
    Armed,    // a read is pending, or its completion is on the way
    Refused,  // the first read failed; Add reports it and frees the watch
  };
  Watch(std::uint64_t watchId, Handle handle, std::wstring pathKey, DWORD volumeSerial, std::uint64_t fileIndex,
        std::size_t bufferBytes)
      : id(watchId),
        folder(std::move(handle)),
        key(std::move(pathKey)),
        volume(volumeSerial),
        index(fileIndex),
        buffer((bufferBytes + sizeof(DWORD) - 1) / sizeof(DWORD)) {}

  const std::uint64_t id;
  const Handle folder;
  const std::wstring key;  // the extended path, without its trailing separator
  const DWORD volume;
  const std::uint64_t index;
  std::vector<DWORD> buffer;  // DWORD-aligned, as the records are
  OVERLAPPED overlapped{};
  State state = State::Arming;
  bool stopping = false;  // Remove or the end asked: the next completion frees it
  DWORD refusal = ERROR_SUCCESS;
};

// True when `a` and `b` are one path but for the case of its letters, as
// the volumes Windows reaches compare names.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::wstring WithoutTrailingSeparators(std::wstring path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

bool KindOf(DWORD action, FolderChange::Kind& kind) {
  switch (action) {
    case FILE_ACTION_ADDED:
    case FILE_ACTION_RENAMED_NEW_NAME: kind = FolderChange::Kind::Arrived; return true;
    case FILE_ACTION_MODIFIED: kind = FolderChange::Kind::Modified; return true;
    case FILE_ACTION_REMOVED:
    case FILE_ACTION_RENAMED_OLD_NAME: kind = FolderChange::Kind::Left; return true;
    default: return false;
  }
}

WatchAdded Refuse(DWORD error, std::string& reason) {
  reason = ErrorText(error);
  return WatchAdded::Failed;
}

// One thread reads the changes of every watch through one completion port,
// so there is no limit to the folders but the system's, and each read is
// started on that thread: a read the system ties to a thread ends with it,
// and the threads that call Add come and go.
//
// A watch covers its folder's whole tree, so it never tells of the folder
// itself: its removal ends the read (Ended), its other changes are the
// parent's to see. FolderChange::Kind::Itself is not used here.
//
// Wine reads a tree through inotify, one Unix watch per folder, and adds a
// folder's watch only as it sees the folder made, or opened by a Windows
// program, once the watch is on: what changes in a folder that was there before and
// is not opened since, or moved in whole, goes untold, and what changes in
// a folder renamed since is told under its old name.
class Win32ChangeWatch final : public ChangeWatch {
 public:
  Win32ChangeWatch(Handle port, std::size_t bufferBytes) : bufferBytes_(bufferBytes), port_(std::move(port)) {}
  Win32ChangeWatch(const Win32ChangeWatch&) = delete;
  Win32ChangeWatch& operator=(const Win32ChangeWatch&) = delete;

  // Starts the thread; false, with the system's reason, when it cannot.
  bool Start(std::string& reason) {
    thread_ = Handle(::CreateThread(nullptr, 0, &Win32ChangeWatch::ThreadMain, this, 0, nullptr));
    if (thread_.valid()) return true;
    reason = ErrorText(::GetLastError());
    return false;
  }

  // Cancels every read and waits for each to complete before the buffers
  // it writes into go.
  ~Win32ChangeWatch() override {
    if (!thread_.valid()) return;
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
      for (auto& [id, watch] : watches_) Stop(*watch);
      LookAgain();
    }
    ::WaitForSingleObject(thread_.get(), INFINITE);
  }

  bool CoversSubfolders() const override { return true; }

  WatchAdded Add(const std::string& folder, std::uint64_t& id, std::string& reason) override {
    const std::wstring path = SystemPath(folder);
    Handle handle(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!handle.valid()) return Refuse(::GetLastError(), reason);
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle.get(), &info)) return Refuse(::GetLastError(), reason);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Refuse(ERROR_DIRECTORY, reason);
    const std::wstring key = WithoutTrailingSeparators(path);
    const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;

    std::unique_lock lock(mutex_);
    // Another thread's Add of the same folder may still wait for its read.
    for (;;) {
      const Watch* same = Same(key, info.dwVolumeSerialNumber, index);
      if (same == nullptr) break;
      if (same->state == Watch::State::Armed) {
        id = same->id;
        return WatchAdded::Added;
      }
      watchesChanged_.wait(lock);
    }
    auto owned =
        std::make_unique<Watch>(++lastId_, std::move(handle), key, info.dwVolumeSerialNumber, index, bufferBytes_);
    Watch& watch = *owned;
    if (::CreateIoCompletionPort(watch.folder.get(), port_.get(), watch.id, 0) == nullptr) {
      return Refuse(::GetLastError(), reason);
    }
    watches_.emplace(watch.id, std::move(owned));
    if (!LookAgain()) {
      const DWORD error = ::GetLastError();
      watches_.erase(watch.id);
      return Refuse(error, reason);
    }
    // Changes made once Add returns are seen: the system keeps them from
    // the first read on, even while no read is pending.
    watchesChanged_.wait(lock, [&watch] { return watch.state != Watch::State::Arming; });
    if (watch.state == Watch::State::Refused) {
      const DWORD error = watch.refusal;
      watches_.erase(watch.id);
      watchesChanged_.notify_all();
      return Refuse(error, reason);
    }
    id = watch.id;
    return WatchAdded::Added;
  }

  void Remove(std::uint64_t id) override {
    std::unique_lock lock(mutex_);
    const auto found = watches_.find(id);
    if (found == watches_.end()) return;
    Stop(*found->second);
    LookAgain();
    watchesChanged_.wait(lock, [this, id] { return watches_.count(id) == 0; });
  }

  void Wait(std::chrono::milliseconds timeout, std::vector<FolderChange>& changes) override {
    std::unique_lock lock(mutex_);
    changeQueued_.wait_for(lock, timeout, [this] { return !changes_.empty(); });
    changes.insert(changes.end(), std::make_move_iterator(changes_.begin()), std::make_move_iterator(changes_.end()));
    changes_.clear();
  }

  std::string Limit() const override { return {}; }

 private:
  using Watches = std::map<std::uint64_t, std::unique_ptr<Watch>>;

  static DWORD WINAPI ThreadMain(void* self) {
    static_cast<Win32ChangeWatch*>(self)->Run();
    return 0;
  }

  void Run() {
    for (;;) {
      DWORD bytes = 0;
      ULONG_PTR key = kLookAgain;
      OVERLAPPED* overlapped = nullptr;
      const BOOL read = ::GetQueuedCompletionStatus(port_.get(), &bytes, &key, &overlapped, INFINITE);
      const DWORD error = read ? ERROR_SUCCESS : ::GetLastError();
      const std::lock_guard lock(mutex_);
      // Without a packet the port itself failed, which only its closing
      // does, and that waits for this thread.
      if (!read && overlapped == nullptr) return;
      if (overlapped != nullptr) {
        const auto found = watches_.find(key);
        if (found != watches_.end()) Completed(found, error, bytes);
      }
      for (auto at = watches_.begin(); at != watches_.end();) {
        Watch& watch = *at->second;
        if (watch.state == Watch::State::Arming && watch.stopping) {
          at = Drop(at);
          continue;
        }
        if (watch.state == Watch::State::Arming) {
          watch.state = Read(watch) ? Watch::State::Armed : Watch::State::Refused;
          watchesChanged_.notify_all();
        }
        ++at;
      }
      if (ending_ && watches_.empty()) return;
    }
  }

  // A read of `at` ended with `error` after `bytes`: hands on what it read
  // and starts the next at once.
  void Completed(Watches::iterator at, DWORD error, DWORD bytes) {
    Watch& watch = *at->second;
    if (watch.stopping) {
      Drop(at);
      return;
    }
    if (error == ERROR_SUCCESS && bytes > 0) {
      Collect(watch, bytes);
    } else if (error == ERROR_SUCCESS || error == ERROR_NOTIFY_ENUM_DIR) {
      // More changed than the buffer held: the system kept none of it.
      // Windows and Wine complete such a read with nothing in it; the
      // error is what a read of a share may give instead.
      Queue(FolderChange::Kind::Lost, watch.id, {});
    } else {
      // The folder is gone (a removal leaves its handle denied), or its
      // volume or share is.
      End(at);
      return;
    }
    if (!Read(watch)) End(at);
  }

  // The records of a completed read, as the system chained them. Wine
  // chains them without aligning the next to 4 bytes, so each field is
  // copied out rather than read in place.
  void Collect(const Watch& watch, DWORD bytes) {
    const char* const data = reinterpret_cast<const char*>(watch.buffer.data());
    const std::size_t end = std::min<std::size_t>(bytes, watch.buffer.size() * sizeof(DWORD));
    constexpr std::size_t kHead = offsetof(FILE_NOTIFY_INFORMATION, FileName);
    for (std::size_t at = 0; end - at >= kHead;) {
      DWORD next = 0;
      DWORD action = 0;
      DWORD length = 0;
      std::memcpy(&next, data + at + offsetof(FILE_NOTIFY_INFORMATION, NextEntryOffset), sizeof next);
      std::memcpy(&action, data + at + offsetof(FILE_NOTIFY_INFORMATION, Action), sizeof action);
      std::memcpy(&length, data + at + offsetof(FILE_NOTIFY_INFORMATION, FileNameLength), sizeof length);
      if (length > end - at - kHead) break;
      std::wstring name(length / sizeof(wchar_t), L'\0');
      std::memcpy(name.data(), data + at + kHead, name.size() * sizeof(wchar_t));
      FolderChange::Kind kind;
      if (KindOf(action, kind)) Queue(kind, watch.id, Utf8FromWide(name));
      if (next == 0 || next > end - at) break;
      at += next;
    }
  }

  // Starts a read of `watch`'s tree; false when the system refuses it.
  bool Read(Watch& watch) {
    watch.overlapped = {};
    if (::ReadDirectoryChangesW(watch.folder.get(), watch.buffer.data(),
                                static_cast<DWORD>(watch.buffer.size() * sizeof(DWORD)), TRUE, kChangesAskedFor,
                                nullptr, &watch.overlapped, nullptr)) {
      return true;
    }
    watch.refusal = ::GetLastError();
    return false;
  }

  // Asks the pending read of `watch` to end; its completion frees it.
  static void Stop(Watch& watch) {
    watch.stopping = true;
    // A read that has just completed is not found; its packet is on the way.
    if (watch.state == Watch::State::Armed) ::CancelIoEx(watch.folder.get(), &watch.overlapped);
  }

  bool LookAgain() { return ::PostQueuedCompletionStatus(port_.get(), 0, kLookAgain, nullptr) != 0; }

  void End(Watches::iterator at) {
    Queue(FolderChange::Kind::Ended, at->second->id, {});
    Drop(at);
  }

  // Frees a watch no read of which is pending.
  Watches::iterator Drop(Watches::iterator at) {
    const auto next = watches_.erase(at);
    watchesChanged_.notify_all();
    return next;
  }

  void Queue(FolderChange::Kind kind, std::uint64_t watch, std::string path) {
    changes_.push_back({kind, watch, std::move(path)});
    changeQueued_.notify_all();
  }

  // The watch of the folder at `key` already, by its path or by its
  // identity (another path to it: a link, a mapped drive).
  const Watch* Same(const std::wstring& key, DWORD volume, std::uint64_t index) const {
    for (const auto& [id, watch] : watches_) {
      if (watch->stopping || watch->state == Watch::State::Refused) continue;
      if (SamePath(watch->key, key) || (watch->volume == volume && watch->index == index)) {
        return watch.get();
      }
    }
    return nullptr;
  }

  const std::size_t bufferBytes_;
  const Handle port_;
  Handle thread_;
  std::mutex mutex_;
  std::condition_variable changeQueued_;
  std::condition_variable watchesChanged_;  // armed, refused or freed
  Watches watches_;
  std::vector<FolderChange> changes_;
  std::uint64_t lastId_ = 0;
  bool ending_ = false;
};

}  // namespace

std::unique_ptr<ChangeWatch> MakeChangeWatchWithBuffer(std::size_t bufferBytes, std::string& reason) {
  Handle port(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  if (!port.valid()) {
    reason = ErrorText(::GetLastError());
    return nullptr;
  }
  auto watch = std::make_unique<Win32ChangeWatch>(std::move(port), bufferBytes);
  if (!watch->Start(reason)) return nullptr;
  return watch;
}

std::unique_ptr<ChangeWatch> MakeChangeWatch(std::string& reason) {
  return MakeChangeWatchWithBuffer(kBufferBytes, reason);
}

}  // namespace rivulist
