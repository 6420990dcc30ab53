/*
 * Answers, from settings copied once at construction, which names count as tracks and which
 * folders a walk goes into. The folder checks are separate questions, on the listed entry, its
 * path below the root and the marker names inside it, so a caller must combine them.
 */
#include "playlist/Selection.h"

#include <algorithm>

#include "playlist/PathRules.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/TrackNames.h"

namespace rivulist {

Selection::Selection(const BuildSettings& settings, PathStyle style, std::string leftOut)
    : nameLengthLimit_(settings.nameLengthLimit),
      style_(style),
      leftOut_(std::move(leftOut)),
      honourNoMedia_(settings.honourNoMedia) {
  for (const std::string& glob : settings.exclude) exclude_.emplace_back(glob, style);
}

bool Selection::IsTrack(std::string_view name) const { return IsTrackName(name, nameLengthLimit_, style_); }

bool Selection::MayEnter(const FolderEntry& entry) const {
  return !entry.hidden && entry.type != EntryType::File && !HoldsLineBreak(entry.name);
}

bool Selection::Enters(std::string_view folderBelowRoot) const {
  // Without this, an empty `leftOut_` would equal the root's own empty path and the root would be
  // refused.
  if (leftOut_.empty()) return true;
  if (style_ == PathStyle::Windows) return AsciiLower(folderBelowRoot) != AsciiLower(leftOut_);
  return folderBelowRoot != leftOut_;
}

bool Selection::LeavesOut(std::string_view below) const {
  // One matching glob is enough; with no globs this is false.
  return std::any_of(exclude_.begin(), exclude_.end(), [&](const FolderGlob& glob) { return glob.Matches(below); });
}

Selection::Mark Selection::MarkOf(std::string_view name) const {
  // The length test spares most names the lowercase copy made below.
  if (!honourNoMedia_ || name.size() != kNoMedia.size()) return Mark::None;
  if (name == kNoMedia) return Mark::NoMedia;
  // Off Windows, ".NoMedia" has the right 8 characters, fails the exact test, matches here once
  // lowered, and yields NoMediaWhereCaseIsIgnored.
  if (AsciiLower(name) != kNoMedia) return Mark::None;
  // Windows finds a name whatever the case of its ASCII letters, and so do
  // the players there that look for it.
  return style_ == PathStyle::Windows ? Mark::NoMedia : Mark::NoMediaWhereCaseIsIgnored;
}

}  // namespace rivulist
