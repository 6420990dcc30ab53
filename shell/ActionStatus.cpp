/*
 * Words the status line from counts, both during a run and after it.
 */
#include "shell/ActionStatus.h"

namespace rivulist {

std::string RunningStatus(const ActionProgress& progress) {
  std::string text = "Visited " + Counted(progress.counts.folders, "folder", "folders") + ", wrote " +
                     Counted(progress.counts.written, "playlist", "playlists") + ", " +
                     std::to_string(progress.counts.unchanged) + " unchanged";
  // Empty until the first folder is visited.
  if (!progress.lastFolder.empty()) text.append(": ").append(progress.lastFolder);
  return text;
}

std::string EndedStatus(const ActionResult& result) {
  // Tests whether a text exists, not its length: a run that gave no labels still counts as
  // finished.
  return (result.text ? "" : "Stopped. ") + CountsText(result.counts, false) + " in " + Seconds(result.elapsed);
}

}  // namespace rivulist
