/*
 * Turns a run's counters and elapsed time into the English text shown to the user; CountsText
 * builds its sentence from Counted, and nothing is kept between calls.
 */
#include "shell/RunCounts.h"

#include <cstdio>

namespace rivulist {

std::string CountsText(const RunCounts& counts, bool dryRun) {
  std::string text = (dryRun ? "Would write " : "Wrote ") + Counted(counts.written, "playlist", "playlists") + ", " +
                     std::to_string(counts.unchanged) + " unchanged, " + Counted(counts.folders, "folder", "folders") +
                     " visited";
  if (counts.leftOut > 0) text += ", " + Counted(counts.leftOut, "folder", "folders") + " left out";
  // Their playlists may be missing: the summary must not read as all well.
  if (counts.unreadable > 0) text += ", " + Counted(counts.unreadable, "folder", "folders") + " could not be read";
  if (counts.withoutTags > 0) text += ", " + Counted(counts.withoutTags, "track", "tracks") + " without tags";
  return text;
}

std::string Seconds(std::chrono::steady_clock::duration elapsed) {
  char text[32];
  // Rounds to one decimal, so 75.26 seconds gives "75.3 s"; snprintf would cut a longer text at
  // the buffer's size instead of overrunning it.
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(elapsed).count());
  return text;
}

std::string Counted(std::uint64_t count, const char* one, const char* many) {
  // Only exactly 1 takes the singular: 0 gives "0 playlists".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace rivulist
