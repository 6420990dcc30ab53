#include "shell/ActionStatus.h"

#include <cstdio>

namespace rivulist {

namespace {

std::string Duration(std::chrono::steady_clock::duration elapsed) {
  const auto tenths = std::chrono::duration_cast<std::chrono::duration<long long, std::deci>>(elapsed).count();
  char text[48];
  if (tenths < 600) {
    std::snprintf(text, sizeof text, "%lld.%lld s", tenths / 10, tenths % 10);
  } else {
    // Minutes on a network share: tenths of a second no longer matter.
    const long long seconds = tenths / 10;
    std::snprintf(text, sizeof text, "%lld min %02lld s", seconds / 60, seconds % 60);
  }
  return text;
}

}  // namespace

std::string RunningStatus(const ActionProgress& progress) {
  std::string text = "Visited " + Counted(progress.counts.folders, "folder", "folders") + ", wrote " +
                     Counted(progress.counts.written, "playlist", "playlists") + ", " +
                     std::to_string(progress.counts.unchanged) + " unchanged";
  if (!progress.lastFolder.empty()) text.append(": ").append(progress.lastFolder);
  return text;
}

std::string EndedStatus(const ActionResult& result) {
  return (result.text ? "" : "Stopped. ") + CountsText(result.counts, false) + " in " + Duration(result.elapsed);
}

}  // namespace rivulist
