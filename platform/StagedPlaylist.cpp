/*
 * Carries a playlist from its temporary file to its final name, or removes the temporary file when
 * that fails or the object goes away first. Whoever holds temporaryName_ has the duty to remove
 * that file, and folder_ must outlive a pending object.
 */
#include "platform/FileSystem.h"

#include <utility>

namespace rivulist {

StagedPlaylist::StagedPlaylist(PlaylistFolder* folder, std::string name, WriteOutcome outcome,
                               std::string temporaryName, std::string reason)
    : folder_(folder),
      name_(std::move(name)),
      outcome_(outcome),
      temporaryName_(std::move(temporaryName)),
      reason_(std::move(reason)) {}

// The exchange leaves the source's name empty, which a plain string move does not promise, so two
// objects never answer for one file.
StagedPlaylist::StagedPlaylist(StagedPlaylist&& other) noexcept
    : folder_(other.folder_),
      name_(std::move(other.name_)),
      outcome_(other.outcome_),
      temporaryName_(std::exchange(other.temporaryName_, {})),
      reason_(std::move(other.reason_)) {}

StagedPlaylist& StagedPlaylist::operator=(StagedPlaylist&& other) noexcept {
  if (this != &other) {
    // Must come before folder_ and temporaryName_ are overwritten, or the old file would stay
    // behind.
    Discard();
    folder_ = other.folder_;
    name_ = std::move(other.name_);
    outcome_ = other.outcome_;
    temporaryName_ = std::exchange(other.temporaryName_, {});
    reason_ = std::move(other.reason_);
  }
  return *this;
}

StagedPlaylist::~StagedPlaylist() { Discard(); }

void StagedPlaylist::PutInPlace() {
  if (!pending()) return;
  if (folder_->Rename(temporaryName_, name_, reason_)) {
    temporaryName_.clear();
    return;
  }
  outcome_ = WriteOutcome::WriteFailed;
  Discard();
}

void StagedPlaylist::Discard() {
  if (pending()) folder_->Remove(std::exchange(temporaryName_, {}));
}

}  // namespace rivulist
