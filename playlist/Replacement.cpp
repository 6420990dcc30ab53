#include "playlist/Replacement.h"

#include <array>
#include <utility>

#include "playlist/FileRules.h"
#include "playlist/RunFolder.h"

namespace rivulist {

namespace {

bool PiecesAre(std::span<const std::string_view> pieces, std::string_view bytes) {
  for (const std::string_view piece : pieces) {
    if (!bytes.starts_with(piece)) return false;
    bytes.remove_prefix(piece.size());
  }
  return bytes.empty();
}

constexpr const char* kNotAFile = "Not a regular file";

// Leftovers of killed runs may hold any number of the names tried first; a
// run passes over every one of them. The bound only keeps a file system that
// says "exists" to everything from holding the run forever.
constexpr std::uint64_t kMostNamesTried = 1'000'000;

// The lock a name takes, in any case of its letters: a comparison and a
// rename onto the same name never go at once (an exFAT driver aborts when a
// file is renamed onto a name another thread holds open in another case).
// Names that share a lock only take turns.
std::mutex& LockOf(std::array<std::mutex, 256>& locks, std::uint64_t loweredHash) {
  return locks[loweredHash % locks.size()];
}

}  // namespace

StagedPlaylist::StagedPlaylist(std::string name, WriteOutcome outcome, std::string reason)
    : name_(std::move(name)), outcome_(outcome), reason_(std::move(reason)) {}

StagedPlaylist::StagedPlaylist(PlaylistFolder* staging, std::mutex* nameLock, std::string name, WriteOutcome outcome,
                               std::string temporaryName)
    : staging_(staging),
      nameLock_(nameLock),
      name_(std::move(name)),
      outcome_(outcome),
      temporaryName_(std::move(temporaryName)) {}

StagedPlaylist::StagedPlaylist(StagedPlaylist&& other) noexcept
    : staging_(other.staging_),
      nameLock_(other.nameLock_),
      name_(std::move(other.name_)),
      loweredHash_(other.loweredHash_),
      outcome_(other.outcome_),
      temporaryName_(std::exchange(other.temporaryName_, {})),
      reason_(std::move(other.reason_)),
      digest_(other.digest_) {}

StagedPlaylist& StagedPlaylist::operator=(StagedPlaylist&& other) noexcept {
  if (this != &other) {
    Discard();
    staging_ = other.staging_;
    nameLock_ = other.nameLock_;
    name_ = std::move(other.name_);
    loweredHash_ = other.loweredHash_;
    outcome_ = other.outcome_;
    temporaryName_ = std::exchange(other.temporaryName_, {});
    reason_ = std::move(other.reason_);
    digest_ = other.digest_;
  }
  return *this;
}

StagedPlaylist::~StagedPlaylist() { Discard(); }

void StagedPlaylist::PutInPlace() {
  if (!pending()) return;
  std::unique_lock<std::mutex> lock;
  if (nameLock_ != nullptr) lock = std::unique_lock(*nameLock_);
  if (staging_->MoveIntoPlace(temporaryName_, name_, reason_)) {
    temporaryName_.clear();
    return;
  }
  outcome_ = WriteOutcome::WriteFailed;
  Discard();
}

void StagedPlaylist::Discard() {
  std::string ignored;
  if (pending()) staging_->Remove(std::exchange(temporaryName_, {}), ignored);
}

Replacement::Replacement(PlaylistFolder* folder, std::uint64_t processNumber, std::string reason)
    : folder_(folder), processNumber_(processNumber), reason_(std::move(reason)) {}

Replacement::~Replacement() {
  // The subfolders first: the staging folder can go only once it is empty.
  free_.clear();
  threadFolders_.clear();
  staging_.reset();
}

bool Replacement::IgnoresCase() {
  // Asked for every playlist put in place: once known, without a lock.
  if (const int known = ignoresCase_.load(); known != 0) return known == 2;
  bool ignores = false;
  std::string reason;
  if (ThreadFolder* const threadFolder = folder_ == nullptr ? nullptr : TakeThreadFolder(reason)) {
    struct GivenBack {
      Replacement& owner;
      ThreadFolder* threadFolder;
      ~GivenBack() { owner.GiveBack(threadFolder); }
    } givenBack{*this, threadFolder};
    const std::string probe = "case-" + std::to_string(threadFolder->nextFile++) + ".tmp";
    CreateResult created = CreateResult::Failed;
    if (auto file = threadFolder->folder->MakeFile(probe, false, created, reason); file && file->Close(reason)) {
      std::string upper = probe;
      for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      NameKind kind = NameKind::Absent;
      ignores = threadFolder->folder->OpenToRead(upper, kind, reason) != nullptr;
    }
    if (created == CreateResult::Created) threadFolder->folder->Remove(probe, reason);
  }
  const std::lock_guard lock(mutex_);
  ignoresCase_ = ignores ? 2 : 1;
  return ignores;
}

StagedPlaylist Replacement::Stage(const std::string& name, std::uint64_t loweredHash,
                                  std::span<const std::string_view> pieces, NameSeen seen, bool compare,
                                  const PlaylistAsItIs* asItIs) {
  StagedPlaylist staged =
      folder_ != nullptr && compare && asItIs != nullptr && asItIs->found && PiecesAre(pieces, asItIs->bytes)
          ? StagedPlaylist(name, WriteOutcome::Unchanged)
          : Compare(name, loweredHash, pieces, seen, compare);
  staged.loweredHash_ = loweredHash;
  return staged;
}

StagedPlaylist Replacement::Compare(const std::string& name, std::uint64_t loweredHash,
                                    std::span<const std::string_view> pieces, NameSeen seen, bool compare) {
  if (folder_ == nullptr) return {name, WriteOutcome::CannotCreate, reason_};
  std::mutex& nameLock = LockOf(nameLocks_, loweredHash);
  std::unique_ptr<FileToRead> old;
  std::string reason;
  {
    // Closed again before the lock goes, so no rename onto the name meets
    // the file open.
    const std::lock_guard lock(nameLock);
    if (!Existing(name, seen, old, reason)) return {name, WriteOutcome::CannotCreate, std::move(reason)};
    if (old) {
      if (compare && HoldsExactly(*old, pieces)) return {name, WriteOutcome::Unchanged};
      if (!old->IsRegular()) return {name, WriteOutcome::CannotCreate, kNotAFile};
      // Only a playlist that must change needs the permission to change it.
      if (!folder_->MayReplace(name, *old, reason)) return {name, WriteOutcome::CannotCreate, std::move(reason)};
      if (MarksKeepFile(old->Marks())) return {name, WriteOutcome::CannotCreate, AccessDeniedText()};
    }
  }
  const WriteOutcome outcome = old ? WriteOutcome::Replaced : WriteOutcome::Created;
  const FileOwnership ownership = old ? old->Ownership() : FileOwnership{};
  old.reset();
  return Write(name, pieces, outcome, ownership, nameLock);
}

PlaylistAsItIs Replacement::ReadAsItIs(const std::string& name, std::uint64_t loweredHash, NameSeen seen) {
  PlaylistAsItIs asItIs;
  if (folder_ == nullptr) return asItIs;
  std::unique_ptr<FileToRead> old;
  std::string reason;
  const std::lock_guard lock(LockOf(nameLocks_, loweredHash));
  if (Existing(name, seen, old, reason) && old) asItIs.found = ReadWhole(*old, asItIs.bytes, asItIs.stamp);
  return asItIs;
}

// Opens the existing file at `name` into `old`, or leaves it null when there
// is none; false when something else stands there or the system refuses.
bool Replacement::Existing(const std::string& name, NameSeen seen, std::unique_ptr<FileToRead>& old,
                           std::string& reason) {
  // A first run would otherwise ask once per playlist for a name the
  // root's listing has just shown missing. Should one appear since, the
  // rename replaces it whole, as it would a moment later. A name too long
  // for the folder is refused as the look would refuse it.
  if (!folder_->ListedNamesAreExact()) seen = NameSeen::Unknown;
  if (seen == NameSeen::Absent && name.size() > folder_->LongestName()) seen = NameSeen::Unknown;
  if (seen == NameSeen::Absent) return true;
  if (seen == NameSeen::Unknown) {
    NameKind kind = NameKind::Absent;
    FileMarks marks;
    if (!folder_->Look(name, kind, marks, reason)) return false;
    if (kind == NameKind::Absent) return true;
    // A link, folder, FIFO or device there is refused before anything
    // opens it. A name the listing showed as a regular file needs no such
    // look first: the open below follows no link, and the file it opens is
    // asked what it is before anything is made of it but a comparison.
    if (kind == NameKind::NotAFile) {
      reason = kNotAFile;
      return false;
    }
  }
  NameKind kind = NameKind::File;
  old = seen == NameSeen::RegularFile ? folder_->OpenListedFile(name, kind, reason)
                                      : folder_->OpenToRead(name, kind, reason);
  if (old) return true;
  // Gone since: it is a new playlist after all. A link put there since is
  // refused as any link is.
  if (kind == NameKind::Absent) return true;
  if (kind == NameKind::NotAFile) reason = kNotAFile;
  return false;
}

StagedPlaylist Replacement::Write(const std::string& name, std::span<const std::string_view> pieces,
                                  WriteOutcome outcome, const FileOwnership& old, std::mutex& nameLock) {
  std::string reason;
  ThreadFolder* const threadFolder = TakeThreadFolder(reason);
  if (threadFolder == nullptr) return {name, WriteOutcome::CannotCreate, std::move(reason)};
  struct GivenBack {
    Replacement& owner;
    ThreadFolder* threadFolder;
    ~GivenBack() { owner.GiveBack(threadFolder); }
  } givenBack{*this, threadFolder};

  // Exclusive, and never through a link: nothing planted is written
  // through. A replacement starts private and gets the old file's
  // permissions below.
  std::unique_ptr<FileToWrite> file;
  std::string temporary;
  CreateResult created = CreateResult::Exists;
  while (created == CreateResult::Exists && threadFolder->nextFile < kMostNamesTried) {
    // Ending in neither the playlist nor any track extension, so should one
    // ever be left, no walk or player takes it for one of theirs.
    temporary = std::to_string(threadFolder->nextFile++) + ".tmp";
    file = threadFolder->folder->MakeFile(temporary, outcome == WriteOutcome::Replaced, created, reason);
  }
  if (!file) return {name, WriteOutcome::CannotCreate, std::move(reason)};
  // From here on the staged playlist owns the temporary file and removes
  // it on every path that does not put it in place.
  StagedPlaylist staged(threadFolder->folder.get(), &nameLock, name, outcome, temporary);
  bool written = outcome != WriteOutcome::Replaced || TakeOwnership(*file, old, reason);
  for (std::size_t i = 0; written && i < pieces.size(); ++i) written = file->Write(pieces[i], reason);
  written = written && file->Close(reason);
  if (!written) return {name, WriteOutcome::WriteFailed, std::move(reason)};
  // Only a folder that ignores case needs it, and until it was asked, any.
  if (ignoresCase_.load(std::memory_order_relaxed) != 1) staged.digest_ = PlaylistDigest(pieces);
  return staged;
}

Replacement::ThreadFolder* Replacement::TakeThreadFolder(std::string& reason) {
  const std::lock_guard lock(mutex_);
  if (!free_.empty()) {
    ThreadFolder* const threadFolder = free_.back();
    free_.pop_back();
    return threadFolder;
  }
  if (!staging_ && !MakeOpenedRunFolder(reason)) return nullptr;
  // A subfolder more for each thread that stages while all others are
  // taken, so there are never more than threads.
  auto threadFolder = std::make_unique<ThreadFolder>();
  CreateResult created = CreateResult::Exists;
  for (std::size_t n = threadFolders_.size(); created == CreateResult::Exists && n < kMostNamesTried; ++n) {
    threadFolder->folder = staging_->MakeFolder(std::to_string(n), created, reason);
  }
  if (!threadFolder->folder) return nullptr;
  threadFolders_.push_back(std::move(threadFolder));
  return threadFolders_.back().get();
}

void Replacement::GiveBack(ThreadFolder* threadFolder) {
  const std::lock_guard lock(mutex_);
  free_.push_back(threadFolder);
}

bool Replacement::MakeOpenedRunFolder(std::string& reason) {
  if (!stagingFailure_.empty()) {
    reason = stagingFailure_;
    return false;
  }
  std::string name;
  staging_ = MakeRunFolder(*folder_, processNumber_, name, reason);
  if (staging_) return true;
  stagingFailure_ = reason;
  return false;
}

}  // namespace rivulist
