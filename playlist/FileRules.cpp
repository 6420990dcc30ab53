#include "playlist/FileRules.h"

#include <utility>

namespace rivulist {

bool MarksKeepFile(const FileMarks& marks) { return marks.readOnly || marks.hidden || marks.system; }

bool TakeOwnership(FileToWrite& file, const FileOwnership& old, std::string& reason) {
  if (!old.known) return true;
  FileOwnership now;
  if (!file.Ownership(now, reason)) return false;
  if (!now.known) return true;
  std::string why;
  // FAT through FUSE has no chown at all, exFAT refuses any owner but the
  // mount's. Refused on a file system with owners, this user may not give a
  // file away, and the playlist becomes theirs, as any file they write.
  if ((now.owner != old.owner || now.group != old.group) &&
      file.ChangeOwner(old.owner, old.group, why) == ChangeOutcome::Failed) {
    reason = std::move(why);
    return false;
  }
  // The file's owner may always change its bits where the file system keeps
  // them, so a refusal to the owner is the file system's, not a
  // permission's: the file keeps the bits that file system gives it.
  if (now.mode != old.mode) {
    const ChangeOutcome changed = file.ChangeMode(old.mode, why);
    if (changed == ChangeOutcome::Failed || (changed == ChangeOutcome::NotPermitted && !now.mine)) {
      reason = std::move(why);
      return false;
    }
  }
  return true;
}

}  // namespace rivulist
