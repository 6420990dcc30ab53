#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/FileSystem.h"
#include "playlist/Replacement.h"

namespace rivulist {

// A playlist folder for a dry run: the run itself, with only its last step
// held back. Every change (a file made, moved into place or removed) goes
// into a record in memory instead of onto the disk, and every look and read
// asks the record first, matching names as the folder does (names equal but
// for case are one name where the folder ignores case, as the system tells
// without a write), so what the run reports is what a real run would do, in
// the same order and with the same end, while the disk stays as it was. A
// playlist moved into place is kept as a digest of its bytes, a few dozen
// bytes a playlist.
class DryRunFolder final : public PlaylistFolder {
 public:
  explicit DryRunFolder(std::unique_ptr<PlaylistFolder> folder);
  ~DryRunFolder() override;

  bool List(const std::string& name, FolderListing& listing) const override { return folder_->List(name, listing); }
  bool ListedNamesAreExact() const override { return folder_->ListedNamesAreExact(); }
  std::size_t LongestName() const override { return folder_->LongestName(); }
  // What the run would remove is still there for the lines that lead to it.
  bool Exists(const std::string& path) const override { return folder_->Exists(path); }
  bool Look(const std::string& name, NameKind& kind, FileMarks& marks, std::string& reason) override;
  std::unique_ptr<FileToRead> OpenToRead(const std::string& name, NameKind& kind, std::string& reason) override;
  bool MayReplace(const std::string& name, const FileToRead& file, std::string& reason) override;
  std::unique_ptr<PlaylistFolder> MakeFolder(const std::string& name, CreateResult& result,
                                             std::string& reason) override;
  bool MayMakeFolder(std::string& reason) override { return folder_->MayMakeFolder(reason); }
  bool NamesIgnoreCase() override { return ignoresCase_; }
  // Never asked: the run makes, moves and removes files only in folders of
  // its own, which the dry run keeps in memory. Each fails, changing nothing.
  std::unique_ptr<FileToWrite> MakeFile(const std::string& name, bool keepPrivate, CreateResult& result,
                                        std::string& reason) override;
  bool MoveIntoPlace(const std::string& name, const std::string& target, std::string& reason) override;
  MoveResult MoveHere(const std::string& source, const std::string& name, std::string& reason) override;
  MoveResult MoveOutUnlessTaken(const std::string& name, const std::string& target, std::string& reason) override;
  bool Remove(const std::string& name, std::string& reason) override;

 private:
  class RecordedRunFolder;
  // What the run did at a name: put a playlist there, or removed what was.
  struct Change {
    bool removed = false;
    BytesDigest digest;
  };

  std::string Key(std::string_view name) const;
  // The change at `name`, or null; under the lock.
  const Change* ChangeAt(const std::string& name) const;
  void Record(const std::string& name, Change change);
  void Forget(const std::string& name);

  const std::unique_ptr<PlaylistFolder> folder_;
  // Asked of the folder once: its names are matched by it from the start.
  const bool ignoresCase_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Change> changes_;
};

// A folder the run would make before writing into it, for a dry run to
// stand in front of: it holds nothing yet, so every playlist is new.
// `above` is the nearest folder above that is there, opened, or null.
std::unique_ptr<PlaylistFolder> FolderToBeMade(std::unique_ptr<PlaylistFolder> above);

}  // namespace rivulist
