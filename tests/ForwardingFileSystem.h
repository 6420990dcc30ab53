#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/FileSystem.h"

namespace rivulist::testing {

// The real file system, every call passed straight through. A test double
// derives from it and overrides only the calls it watches or bends, so the
// disk still says which folders and files exist.
class ForwardingFileSystem : public FileSystem {
 public:
  PathStyle Style() const override { return real_->Style(); }
  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    return real_->ListFolder(folder, listing);
  }
  FolderIdentity IdentityOf(const std::string& folder) override { return real_->IdentityOf(folder); }
  bool IsDirectory(const std::string& path) override { return real_->IsDirectory(path); }
  bool Exists(const std::string& path) override { return real_->Exists(path); }
  std::unique_ptr<PlaylistFolder> OpenPlaylistFolder(const std::string& folder, std::string& reason) override {
    return real_->OpenPlaylistFolder(folder, reason);
  }
  std::string ResolvedPath(const std::string& path) override { return real_->ResolvedPath(path); }

 private:
  std::unique_ptr<FileSystem> real_ = MakeNativeFileSystem();
};

// A real playlist folder, every call passed straight through.
class ForwardingPlaylistFolder : public PlaylistFolder {
 public:
  explicit ForwardingPlaylistFolder(std::unique_ptr<PlaylistFolder> real) : real_(std::move(real)) {}
  // What the real folder stages, it also puts in place and removes.
  StagedPlaylist Stage(const std::string& name, std::string_view bytes, bool writeTemporary) override {
    return real_->Stage(name, bytes, writeTemporary);
  }
  bool Rename(const std::string& temporaryName, const std::string& name, std::string& reason) override {
    return real_->Rename(temporaryName, name, reason);
  }
  void Remove(const std::string& temporaryName) override { real_->Remove(temporaryName); }
  bool ReadSmallFile(const std::string& name, std::size_t maxBytes, std::string& bytes) override {
    return real_->ReadSmallFile(name, maxBytes, bytes);
  }
  bool RemoveFile(const std::string& name, std::string& reason) override { return real_->RemoveFile(name, reason); }

 private:
  std::unique_ptr<PlaylistFolder> real_;
};

}  // namespace rivulist::testing
