#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace rivulist {

// Makes a folder of the run's own in `folder`, where only this run renames
// and creates: the replacement stages its temporary files in one, the
// removal of stale playlists moves them aside into another. Every such
// folder, and so every name this program makes for itself beside the
// playlists, is `.rivulist-<process>-<n>`: hidden, so no walk enters it,
// and no name a track or playlist takes. The first `n` free is taken, so
// the leftovers of a killed run that had the same process number are passed
// over. Its name is given in `name`; null, with the reason, when none can
// be made.
// What every such folder's name begins with.
std::string RunFolderPrefix(std::uint64_t processNumber);

std::unique_ptr<PlaylistFolder> MakeRunFolder(PlaylistFolder& folder, std::uint64_t processNumber, std::string& name,
                                              std::string& reason);

}  // namespace rivulist
