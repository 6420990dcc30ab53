#pragma once

#include <chrono>
#include <string>

#include "shell/BackgroundAction.h"

namespace rivulist {

// The status line's text while an action runs:
// "Visited 12 folders, wrote 3 playlists, 5 unchanged: /music/Artist/". The
// folder comes last, so a long one is what a narrow window cuts off.
std::string RunningStatus(const ActionProgress& progress);

// The status line's text once the action has ended, in the words of the
// terminal's summary: "Wrote 3 playlists, 5 unchanged, 12 folders visited
// in 1.2 s", after "Stopped. " when an error ended it; with how many
// folders could not be read, where some could not.
std::string EndedStatus(const ActionResult& result);

}  // namespace rivulist
