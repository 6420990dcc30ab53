#include "shell/RunCounts.h"

namespace rivulist {

std::string CountsText(const RunCounts& counts, bool dryRun) {
  std::string text = (dryRun ? "Would write " : "Wrote ") + Counted(counts.written, "playlist", "playlists") + ", " +
                     std::to_string(counts.unchanged) + " unchanged, " + Counted(counts.folders, "folder", "folders") +
                     " visited";
  if (counts.leftOut > 0) text += ", " + Counted(counts.leftOut, "folder", "folders") + " left out";
  // Their playlists may be missing: the summary must not read as all well.
  if (counts.unreadable > 0) text += ", " + Counted(counts.unreadable, "folder", "folders") + " could not be read";
  return text;
}

std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace rivulist
