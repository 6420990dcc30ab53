#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "playlist/Replacement.h"

namespace rivulist {

// What a run has done so far, counted one way for the terminal's summary
// and the window's status line alike, so the two never disagree.
struct RunCounts {
  std::uint64_t folders = 0;
  std::uint64_t written = 0;      // new or changed
  std::uint64_t unchanged = 0;    // already held the bytes; a failure is neither
  std::uint64_t unreadable = 0;   // folders that could not be listed
  std::uint64_t leftOut = 0;      // folders excluded or marked `.nomedia`, not visited
  std::uint64_t withoutTags = 0;  // tracks whose tags were asked for and could not be read

  void Count(WriteOutcome outcome) {
    if (outcome == WriteOutcome::Created || outcome == WriteOutcome::Replaced) ++written;
    if (outcome == WriteOutcome::Unchanged) ++unchanged;
  }
};

// "Wrote 3 playlists, 20000 unchanged, 20012 folders visited", then ", 12
// folders left out" where some were, ", 2 folders could not be read"
// where some could not and ", 3 tracks without tags" where tags were asked
// for and some could not be read; a dry run says "Would write".
std::string CountsText(const RunCounts& counts, bool dryRun);

// "75.3 s": how long a run took, to the nearest tenth of a second, in
// seconds however long it was.
std::string Seconds(std::chrono::steady_clock::duration elapsed);

// "1 playlist", "2 playlists".
std::string Counted(std::uint64_t count, const char* one, const char* many);

}  // namespace rivulist
