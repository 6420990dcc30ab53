#include "playlist/DryRunFolder.h"

#include <utility>

#include "playlist/LowerUtf8.h"

namespace rivulist {

namespace {

constexpr const char* kNoSuchFolder = "No such file or directory";
constexpr const char* kNothingChanged = "Nothing is changed in a dry run";

}  // namespace

// The run's own folders, in memory: the temporary files made in them, each
// as a digest, and the files moved aside into them, each by the name it was
// moved from, where the disk still holds it. Names match as in the folder
// they lie in, so the run's own question whether it ignores case (a file
// made and looked for in another case) gets the folder's answer.
class DryRunFolder::RecordedRunFolder final : public PlaylistFolder {
 public:
  explicit RecordedRunFolder(DryRunFolder& owner) : owner_(owner) {}

  // It lies in the dry run's folder and holds no folders of its own.
  bool List(const std::string&, FolderListing& listing) const override {
    listing.failure = kNoSuchFolder;
    return false;
  }
  bool ListedNamesAreExact() const override { return true; }
  std::size_t LongestName() const override { return owner_.LongestName(); }
  bool NamesIgnoreCase() override { return owner_.ignoresCase_; }
  bool Exists(const std::string& path) const override {
    const std::lock_guard lock(mutex_);
    return files_.contains(owner_.Key(path));
  }
  bool Look(const std::string& name, NameKind& kind, FileMarks& marks, std::string&) override {
    marks = {};
    kind = Exists(name) ? NameKind::File : NameKind::Absent;
    return true;
  }
  bool MayReplace(const std::string&, const FileToRead&, std::string&) override { return true; }
  bool MayMakeFolder(std::string&) override { return true; }

  std::unique_ptr<PlaylistFolder> MakeFolder(const std::string&, CreateResult& result, std::string&) override {
    result = CreateResult::Created;
    return std::make_unique<RecordedRunFolder>(owner_);
  }

  std::unique_ptr<FileToWrite> MakeFile(const std::string& name, bool, CreateResult& result, std::string&) override {
    const std::lock_guard lock(mutex_);
    if (!files_.try_emplace(owner_.Key(name)).second) {
      result = CreateResult::Exists;
      return nullptr;
    }
    result = CreateResult::Created;
    return std::make_unique<File>(*this, name);
  }

  bool MoveIntoPlace(const std::string& name, const std::string& target, std::string&) override {
    Held held;
    if (!Take(name, held)) return false;
    owner_.Record(target, Change{false, held.digest});
    return true;
  }

  MoveResult MoveHere(const std::string& source, const std::string& name, std::string& reason) override {
    NameKind kind = NameKind::Absent;
    FileMarks marks;
    if (!owner_.Look(source, kind, marks, reason)) return MoveResult::Failed;
    if (kind == NameKind::Absent) return MoveResult::Absent;
    {
      const std::lock_guard lock(mutex_);
      files_[owner_.Key(name)] = Held{true, source, {}};
    }
    owner_.Record(source, Change{true, {}});
    return MoveResult::Moved;
  }

  MoveResult MoveOutUnlessTaken(const std::string& name, const std::string& target, std::string& reason) override {
    NameKind kind = NameKind::Absent;
    FileMarks marks;
    if (!owner_.Look(target, kind, marks, reason)) return MoveResult::Failed;
    if (kind != NameKind::Absent) return MoveResult::Taken;
    Held held;
    if (!Take(name, held)) return MoveResult::Absent;
    if (held.moved && held.source == target) {
      owner_.Forget(target);
    } else {
      owner_.Record(target, Change{false, held.digest});
    }
    return MoveResult::Moved;
  }

  std::unique_ptr<FileToRead> OpenToRead(const std::string& name, NameKind& kind, std::string& reason) override {
    Held held;
    {
      const std::lock_guard lock(mutex_);
      const auto file = files_.find(owner_.Key(name));
      if (file == files_.end()) {
        kind = NameKind::Absent;
        return nullptr;
      }
      held = file->second;
    }
    if (!held.moved) return std::make_unique<DigestedFile>(held.digest);
    // Moved aside only in the record: the disk still holds it where it was.
    return owner_.folder_->OpenToRead(held.source, kind, reason);
  }

  bool Remove(const std::string& name, std::string&) override {
    const std::lock_guard lock(mutex_);
    files_.erase(owner_.Key(name));
    return true;
  }

 private:
  struct Held {
    bool moved = false;  // moved aside from `source`, rather than written here
    std::string source;
    BytesDigest digest;
  };

  class File final : public FileToWrite {
   public:
    File(RecordedRunFolder& folder, std::string name) : folder_(folder), name_(std::move(name)) {}
    // It carries this process's owner, as the file the run would make.
    bool Ownership(FileOwnership& now, std::string&) override {
      now = {};
      return true;
    }
    ChangeOutcome ChangeOwner(std::uint32_t, std::uint32_t, std::string&) override { return ChangeOutcome::Changed; }
    ChangeOutcome ChangeMode(std::uint32_t, std::string&) override { return ChangeOutcome::Changed; }
    bool Write(std::string_view bytes, std::string&) override {
      digest_.Add(bytes);
      return true;
    }
    bool Close(std::string&) override {
      const std::lock_guard lock(folder_.mutex_);
      folder_.files_[folder_.owner_.Key(name_)] = Held{false, {}, digest_};
      return true;
    }

   private:
    RecordedRunFolder& folder_;
    const std::string name_;
    BytesDigest digest_;
  };

  bool Take(const std::string& name, Held& held) {
    const std::lock_guard lock(mutex_);
    const auto file = files_.find(owner_.Key(name));
    if (file == files_.end()) return false;
    held = std::move(file->second);
    files_.erase(file);
    return true;
  }

  DryRunFolder& owner_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Held> files_;
};

DryRunFolder::DryRunFolder(std::unique_ptr<PlaylistFolder> folder)
    : folder_(std::move(folder)), ignoresCase_(folder_->NamesIgnoreCase()) {}

DryRunFolder::~DryRunFolder() = default;

std::string DryRunFolder::Key(std::string_view name) const {
  return ignoresCase_ ? LowerUtf8(name) : std::string(name);
}

const DryRunFolder::Change* DryRunFolder::ChangeAt(const std::string& name) const {
  const auto change = changes_.find(Key(name));
  return change == changes_.end() ? nullptr : &change->second;
}

void DryRunFolder::Record(const std::string& name, Change change) {
  const std::lock_guard lock(mutex_);
  changes_[Key(name)] = change;
}

bool DryRunFolder::Look(const std::string& name, NameKind& kind, FileMarks& marks, std::string& reason) {
  {
    const std::lock_guard lock(mutex_);
    if (const Change* change = ChangeAt(name)) {
      kind = change->removed ? NameKind::Absent : NameKind::File;
      marks = {};
      return true;
    }
  }
  return folder_->Look(name, kind, marks, reason);
}

std::unique_ptr<FileToRead> DryRunFolder::OpenToRead(const std::string& name, NameKind& kind, std::string& reason) {
  {
    const std::lock_guard lock(mutex_);
    if (const Change* change = ChangeAt(name)) {
      if (change->removed) {
        kind = NameKind::Absent;
        return nullptr;
      }
      return std::make_unique<DigestedFile>(change->digest);
    }
  }
  return folder_->OpenToRead(name, kind, reason);
}

bool DryRunFolder::MayReplace(const std::string& name, const FileToRead& file, std::string& reason) {
  // What the run made it may change again.
  if (dynamic_cast<const DigestedFile*>(&file) != nullptr) return true;
  return folder_->MayReplace(name, file, reason);
}

std::unique_ptr<PlaylistFolder> DryRunFolder::MakeFolder(const std::string&, CreateResult& result,
                                                         std::string& reason) {
  // The run fails here where the folder takes nothing new (no permission, a
  // read-only mount), and so the dry run does, at the same playlist.
  if (!folder_->MayMakeFolder(reason)) {
    result = CreateResult::Failed;
    return nullptr;
  }
  result = CreateResult::Created;
  return std::make_unique<RecordedRunFolder>(*this);
}

std::unique_ptr<FileToWrite> DryRunFolder::MakeFile(const std::string&, bool, CreateResult& result,
                                                    std::string& reason) {
  result = CreateResult::Failed;
  reason = kNothingChanged;
  return nullptr;
}

bool DryRunFolder::MoveIntoPlace(const std::string&, const std::string&, std::string& reason) {
  reason = kNothingChanged;
  return false;
}

MoveResult DryRunFolder::MoveHere(const std::string&, const std::string&, std::string& reason) {
  reason = kNothingChanged;
  return MoveResult::Failed;
}

MoveResult DryRunFolder::MoveOutUnlessTaken(const std::string&, const std::string&, std::string& reason) {
  reason = kNothingChanged;
  return MoveResult::Failed;
}

bool DryRunFolder::Remove(const std::string&, std::string& reason) {
  reason = kNothingChanged;
  return false;
}

void DryRunFolder::Forget(const std::string& name) {
  const std::lock_guard lock(mutex_);
  changes_.erase(Key(name));
}

namespace {

// Stands for a folder still to make inside `above`, the nearest folder that
// is there: whether it can be made, and how it will match names, are the
// folder above's to tell.
class EmptyFolder final : public PlaylistFolder {
 public:
  explicit EmptyFolder(std::unique_ptr<PlaylistFolder> above) : above_(std::move(above)) {}

  bool List(const std::string&, FolderListing& listing) const override {
    listing.failure = kNoSuchFolder;
    return false;
  }
  bool ListedNamesAreExact() const override { return true; }
  std::size_t LongestName() const override { return above_ ? above_->LongestName() : 0; }
  bool Exists(const std::string&) const override { return false; }
  bool Look(const std::string&, NameKind& kind, FileMarks& marks, std::string&) override {
    kind = NameKind::Absent;
    marks = {};
    return true;
  }
  std::unique_ptr<FileToRead> OpenToRead(const std::string&, NameKind& kind, std::string&) override {
    kind = NameKind::Absent;
    return nullptr;
  }
  bool MayReplace(const std::string&, const FileToRead&, std::string&) override { return true; }
  std::unique_ptr<PlaylistFolder> MakeFolder(const std::string&, CreateResult& result, std::string& reason) override {
    // Never asked: the dry run in front makes its folders in memory.
    result = CreateResult::Failed;
    reason = kNoSuchFolder;
    return nullptr;
  }
  bool MayMakeFolder(std::string& reason) override { return !above_ || above_->MayMakeFolder(reason); }
  bool NamesIgnoreCase() override { return above_ && above_->NamesIgnoreCase(); }
  // Never asked either: nothing is there to write into, move or remove.
  std::unique_ptr<FileToWrite> MakeFile(const std::string&, bool, CreateResult& result, std::string& reason) override {
    result = CreateResult::Failed;
    reason = kNoSuchFolder;
    return nullptr;
  }
  bool MoveIntoPlace(const std::string&, const std::string&, std::string& reason) override {
    reason = kNoSuchFolder;
    return false;
  }
  MoveResult MoveHere(const std::string&, const std::string&, std::string&) override { return MoveResult::Absent; }
  MoveResult MoveOutUnlessTaken(const std::string&, const std::string&, std::string& reason) override {
    reason = kNoSuchFolder;
    return MoveResult::Failed;
  }
  bool Remove(const std::string&, std::string& reason) override {
    reason = kNoSuchFolder;
    return false;
  }

 private:
  const std::unique_ptr<PlaylistFolder> above_;
};

}  // namespace

std::unique_ptr<PlaylistFolder> FolderToBeMade(std::unique_ptr<PlaylistFolder> above) {
  return std::make_unique<EmptyFolder>(std::move(above));
}

}  // namespace rivulist
