#include "playlist/DryRunFolder.h"

#include <utility>

#include "playlist/LowerUtf8.h"

namespace rivulist {

void BytesDigest::Add(std::string_view bytes) {
  size += bytes.size();
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    first = (first ^ value) * 0x100000001B3ull;
    second = (second + value + 1) * 0x9E3779B97F4A7C15ull;
  }
}

// A playlist the run would have put in place: its size, and its bytes only
// as a digest to compare with.
class DryRunFolder::RecordedFile final : public FileToRead {
 public:
  explicit RecordedFile(const BytesDigest& digest) : digest_(digest) {}
  std::uint64_t Size() const override { return digest_.size; }
  // The run would have made it, so it would carry this process's owner.
  FileOwnership Ownership() const override { return {}; }
  std::int64_t ReadAt(std::uint64_t, char*, std::size_t) override { return -1; }
  bool HoldsExactly(std::string_view bytes) override {
    BytesDigest digest;
    digest.Add(bytes);
    return digest == digest_;
  }

 private:
  const BytesDigest digest_;
};

// The run's own folders and the temporary files in them, in memory.
class DryRunFolder::Staging final : public OwnFolder {
 public:
  explicit Staging(DryRunFolder& owner) : owner_(owner) {}

  std::unique_ptr<OwnFolder> MakeFolder(const std::string&, CreateResult& result, std::string&) override {
    result = CreateResult::Created;
    return std::make_unique<Staging>(owner_);
  }

  std::unique_ptr<FileToWrite> MakeFile(const std::string& name, bool, CreateResult& result, std::string&) override {
    const std::lock_guard lock(mutex_);
    if (!files_.try_emplace(name).second) {
      result = CreateResult::Exists;
      return nullptr;
    }
    result = CreateResult::Created;
    return std::make_unique<File>(*this, name);
  }

  bool MoveIntoPlace(const std::string& name, const std::string& target, std::string&) override {
    Change change;
    {
      const std::lock_guard lock(mutex_);
      const auto file = files_.find(name);
      if (file == files_.end()) return false;
      change.digest = file->second;
      files_.erase(file);
    }
    owner_.Record(target, change);
    return true;
  }

  void Remove(const std::string& name) override {
    const std::lock_guard lock(mutex_);
    files_.erase(name);
  }

 private:
  class File final : public FileToWrite {
   public:
    File(Staging& folder, std::string name) : folder_(folder), name_(std::move(name)) {}
    bool TakeOwnership(const FileOwnership&, std::string&) override { return true; }
    bool Write(std::string_view bytes, std::string&) override {
      digest_.Add(bytes);
      return true;
    }
    bool Close(std::string&) override {
      const std::lock_guard lock(folder_.mutex_);
      folder_.files_[name_] = digest_;
      return true;
    }

   private:
    Staging& folder_;
    const std::string name_;
    BytesDigest digest_;
  };

  DryRunFolder& owner_;
  std::mutex mutex_;
  std::unordered_map<std::string, BytesDigest> files_;
};

DryRunFolder::DryRunFolder(std::unique_ptr<PlaylistFolder> folder) : folder_(std::move(folder)) {}

DryRunFolder::~DryRunFolder() = default;

std::string DryRunFolder::Key(std::string_view name) const {
  return folder_->ListedNamesAreExact() ? std::string(name) : LowerUtf8(name);
}

const DryRunFolder::Change* DryRunFolder::ChangeAt(const std::string& name) const {
  const auto change = changes_.find(Key(name));
  return change == changes_.end() ? nullptr : &change->second;
}

void DryRunFolder::Record(const std::string& name, Change change) {
  const std::lock_guard lock(mutex_);
  changes_[Key(name)] = change;
}

bool DryRunFolder::Look(const std::string& name, NameKind& kind, std::string& reason) {
  {
    const std::lock_guard lock(mutex_);
    if (const Change* change = ChangeAt(name)) {
      kind = change->removed ? NameKind::Absent : NameKind::File;
      return true;
    }
  }
  return folder_->Look(name, kind, reason);
}

std::unique_ptr<FileToRead> DryRunFolder::OpenToRead(const std::string& name, NameKind& kind, std::string& reason) {
  {
    const std::lock_guard lock(mutex_);
    if (const Change* change = ChangeAt(name)) {
      if (change->removed) {
        kind = NameKind::Absent;
        return nullptr;
      }
      return std::make_unique<RecordedFile>(change->digest);
    }
  }
  return folder_->OpenToRead(name, kind, reason);
}

bool DryRunFolder::MayReplace(const std::string& name, const FileToRead& file, std::string& reason) {
  // What the run made it may change again.
  if (dynamic_cast<const RecordedFile*>(&file) != nullptr) return true;
  return folder_->MayReplace(name, file, reason);
}

std::unique_ptr<OwnFolder> DryRunFolder::MakeFolder(const std::string&, CreateResult& result, std::string&) {
  result = CreateResult::Created;
  return std::make_unique<Staging>(*this);
}

bool DryRunFolder::ReadSmallFile(const std::string& name, std::size_t maxBytes, std::string& bytes, FileStamp& stamp) {
  {
    // A playlist the run wrote or removed is no candidate for removal.
    const std::lock_guard lock(mutex_);
    if (ChangeAt(name) != nullptr) return false;
  }
  return folder_->ReadSmallFile(name, maxBytes, bytes, stamp);
}

RemoveOutcome DryRunFolder::RemoveFile(const std::string& name, const FileStamp&, std::string&) {
  Change change;
  change.removed = true;
  Record(name, change);
  return RemoveOutcome::Removed;
}

}  // namespace rivulist
