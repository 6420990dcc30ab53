#include "shell/ActionStatus.h"

#include <cstdio>

namespace rivulist {

namespace {

std::string Count(std::uint64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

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
  std::string text =
      "Visited " + Count(progress.foldersVisited, "folder") + ", wrote " + Count(progress.playlistsWritten, "playlist");
  if (!progress.lastFolder.empty()) text.append(": ").append(progress.lastFolder);
  return text;
}

std::string EndedStatus(const ActionResult& result) {
  std::string text = (result.text ? "Wrote " : "Stopped after ") + Count(result.playlistsWritten, "playlist") + " in " +
                     Duration(result.elapsed);
  // Their playlists may be missing: the user must see that not all went well.
  if (result.foldersUnreadable > 0) text += "; " + Count(result.foldersUnreadable, "folder") + " could not be read";
  return text;
}

}  // namespace rivulist
