#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/FileSystem.h"

namespace rivulist::testing {

// The real file system, every call passed straight through. A test double
// derives from it and overrides only the calls it watches or bends, so the
// disk still says which folders and files exist. Its listings keep no folder
// open, so subfolders too are listed by their paths, through ListFolder, and
// a double that watches listings sees every one.
class ForwardingFileSystem : public FileSystem {
 public:
  PathStyle Style() const override { return real_->Style(); }
  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    const bool listed = real_->ListFolder(folder, listing);
    listing.open.reset();
    return listed;
  }
  FolderIdentity IdentityOf(const std::string& folder) override { return real_->IdentityOf(folder); }
  bool IsDirectory(const std::string& path) override { return real_->IsDirectory(path); }
  bool Exists(const std::string& path) override { return real_->Exists(path); }
  std::uint64_t ProcessNumber() const override { return real_->ProcessNumber(); }
  std::unique_ptr<PlaylistFolder> OpenPlaylistFolder(const std::string& folder, std::string& reason) override {
    return real_->OpenPlaylistFolder(folder, reason);
  }
  StorageKind StorageOf(const std::string& folder) override { return real_->StorageOf(folder); }
  std::string ResolvedPath(const std::string& path) override { return real_->ResolvedPath(path); }
  bool MakeFolder(const std::string& path, std::string& reason) override { return real_->MakeFolder(path, reason); }

 protected:
  FileSystem& Real() { return *real_; }

 private:
  std::unique_ptr<FileSystem> real_ = MakeNativeFileSystem();
};

// A real folder, every call passed straight through.
class ForwardingPlaylistFolder : public PlaylistFolder {
 public:
  explicit ForwardingPlaylistFolder(std::unique_ptr<PlaylistFolder> real) : real_(std::move(real)) {}
  bool List(const std::string& name, FolderListing& listing) const override { return real_->List(name, listing); }
  bool ListedNamesAreExact() const override { return real_->ListedNamesAreExact(); }
  std::size_t LongestName() const override { return real_->LongestName(); }
  bool NamesIgnoreCase() override { return real_->NamesIgnoreCase(); }
  bool Exists(const std::string& path) const override { return real_->Exists(path); }
  bool Look(const std::string& name, NameKind& kind, FileMarks& marks, std::string& reason) override {
    return real_->Look(name, kind, marks, reason);
  }
  std::unique_ptr<FileToRead> OpenToRead(const std::string& name, NameKind& kind, std::string& reason) override {
    return real_->OpenToRead(name, kind, reason);
  }
  std::unique_ptr<FileToRead> OpenTrack(const std::string& name, std::string& reason) override {
    return real_->OpenTrack(name, reason);
  }
  bool ModifiedTime(const std::string& name, std::int64_t& modified) override {
    return real_->ModifiedTime(name, modified);
  }
  bool MayReplace(const std::string& name, const FileToRead& file, std::string& reason) override {
    return real_->MayReplace(name, file, reason);
  }
  std::unique_ptr<PlaylistFolder> MakeFolder(const std::string& name, CreateResult& result,
                                             std::string& reason) override {
    return real_->MakeFolder(name, result, reason);
  }
  bool MayMakeFolder(std::string& reason) override { return real_->MayMakeFolder(reason); }
  std::unique_ptr<FileToWrite> MakeFile(const std::string& name, bool keepPrivate, CreateResult& result,
                                        std::string& reason) override {
    return real_->MakeFile(name, keepPrivate, result, reason);
  }
  bool MoveIntoPlace(const std::string& name, const std::string& target, std::string& reason) override {
    return real_->MoveIntoPlace(name, target, reason);
  }
  MoveResult MoveHere(const std::string& source, const std::string& name, std::string& reason) override {
    return real_->MoveHere(source, name, reason);
  }
  MoveResult MoveOutUnlessTaken(const std::string& name, const std::string& target, std::string& reason) override {
    return real_->MoveOutUnlessTaken(name, target, reason);
  }
  bool Remove(const std::string& name, std::string& reason) override { return real_->Remove(name, reason); }

 private:
  std::unique_ptr<PlaylistFolder> real_;
};

// The real file system, but a listing waits while the gate is shut: a slow
// share, held where the test wants the action to be.
class GatedFileSystem final : public ForwardingFileSystem {
 public:
  void Open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Lets `count` more listings through while the gate stays shut.
  void Let(int count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    permits_ += count;
    changed_.notify_all();
  }
  int Waiting() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
  }

  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++waiting_;
      changed_.wait(lock, [this] { return open_ || permits_ > 0; });
      if (!open_) --permits_;
      --waiting_;
    }
    return ForwardingFileSystem::ListFolder(folder, listing);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int permits_ = 0;
  int waiting_ = 0;
};

// The real disk, said to lie where the test wants it: on a share, say, where
// the walk takes more threads. It lists subfolders as the real one does,
// relative to their open parents.
class StoredOn final : public ForwardingFileSystem {
 public:
  explicit StoredOn(StorageKind kind) : kind_(kind) {}
  StorageKind StorageOf(const std::string&) override { return kind_; }
  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    return Real().ListFolder(folder, listing);
  }

 private:
  StorageKind kind_;
};

}  // namespace rivulist::testing
