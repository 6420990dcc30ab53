#include "playlist/Removal.h"

#include <cstddef>
#include <cstdint>

#include "playlist/FileBytes.h"
#include "playlist/FileRules.h"
#include "playlist/RunFolder.h"

namespace rivulist {

namespace {

// Names tried beside the playlist for a file that could not go back to its
// own; past them it stays in the folder it was moved aside to.
constexpr int kMostKeptNames = 100;

}  // namespace

Removal::Removal(PlaylistFolder& folder, std::uint64_t processNumber)
    : folder_(folder), processNumber_(processNumber) {}

Removal::~Removal() = default;

RemoveOutcome Removal::Remove(const std::string& name, const FileStamp& read, std::string_view bytes,
                              std::string& reason) {
  if (!runFolder_ && runFolderFailure_.empty()) {
    runFolder_ = MakeRunFolder(folder_, processNumber_, runFolderName_, runFolderFailure_);
  }
  if (!runFolder_) {
    reason = runFolderFailure_;
    return RemoveOutcome::Failed;
  }
  // Ending in neither the playlist nor any track extension, as the
  // staging folder's files.
  const std::string held = std::to_string(nextHeld_++) + ".pruned";
  NameKind kind = NameKind::Absent;
  FileMarks marks;
  if (!folder_.Look(name, kind, marks, reason)) return RemoveOutcome::Failed;
  // Another prune of the same folder removed it first.
  if (kind == NameKind::Absent) return RemoveOutcome::Removed;
  // What may not be replaced is kept here too.
  if (MarksKeepFile(marks)) {
    reason = AccessDeniedText();
    return RemoveOutcome::Failed;
  }
  switch (runFolder_->MoveHere(name, held, reason)) {
    case MoveResult::Moved: break;
    // Another prune of the same folder removed it first.
    case MoveResult::Absent: return RemoveOutcome::Removed;
    case MoveResult::Taken:
    case MoveResult::Unsupported:
    case MoveResult::Failed: return RemoveOutcome::Failed;
  }
  std::string failure;
  if (IsTheFileRead(held, read, bytes) && runFolder_->Remove(held, failure)) return RemoveOutcome::Removed;
  return PutBack(held, name, failure, reason);
}

bool Removal::IsTheFileRead(const std::string& held, const FileStamp& read, std::string_view bytes) {
  // Closed again before any removal: Windows removes an open file only
  // once its last handle goes.
  NameKind kind = NameKind::File;
  std::string reason;
  const std::unique_ptr<FileToRead> file = runFolder_->OpenToRead(held, kind, reason);
  if (!file) return false;
  const FileStamp now = file->Stamp();
  if (now == read) return true;
  const bool sameFile = now.device == read.device && now.node == read.node && now.size == read.size;
  return sameFile && bytes.size() == read.size && HoldsExactly(*file, bytes);
}

// `failure` is why the file read could not be removed, or empty when the
// file moved aside is another.
RemoveOutcome Removal::PutBack(const std::string& held, const std::string& name, const std::string& failure,
                               std::string& reason) {
  std::string why;
  MoveResult back = MoveOut(held, name, why);
  if (back == MoveResult::Moved && failure.empty()) return RemoveOutcome::Changed;
  const std::string first = failure.empty() ? std::string("it changed meanwhile") : failure;
  if (back == MoveResult::Moved) {
    reason = first;
    return RemoveOutcome::Failed;
  }
  for (int n = 1; back == MoveResult::Taken && n <= kMostKeptNames; ++n) {
    const std::string kept = name + (n == 1 ? std::string(".kept") : ".kept-" + std::to_string(n));
    back = MoveOut(held, kept, why);
    if (back == MoveResult::Moved) {
      reason = first + ", and another file took its name; kept as \"" + kept + "\"";
      return RemoveOutcome::Failed;
    }
  }
  if (back == MoveResult::Taken) why = "its name and the names to keep it by are taken";
  reason = first + "; kept in \"" + runFolderName_ + "\" as \"" + held + "\": " + why;
  return RemoveOutcome::Failed;
}

MoveResult Removal::MoveOut(const std::string& held, const std::string& target, std::string& reason) {
  const MoveResult moved = runFolder_->MoveOutUnlessTaken(held, target, reason);
  if (moved != MoveResult::Unsupported) return moved;
  // Only a file put at the name in the instant between the look and the
  // rename would then be replaced: a race within the race that brought
  // the file back here, and only where the system leaves no other way.
  NameKind kind = NameKind::Absent;
  FileMarks marks;
  if (!folder_.Look(target, kind, marks, reason)) return MoveResult::Failed;
  if (kind != NameKind::Absent) return MoveResult::Taken;
  return runFolder_->MoveIntoPlace(held, target, reason) ? MoveResult::Moved : MoveResult::Failed;
}

}  // namespace rivulist
