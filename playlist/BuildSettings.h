#pragma once

#include <atomic>
#include <cstddef>

namespace rivulist {

// Entries whose names are this many bytes or longer are never tracks.
inline constexpr std::size_t kCommandLineNameLimit = 65535;
inline constexpr std::size_t kWindowNameLimit = 255;

// Threads that list folders and prepare playlists ahead of the walk. A
// network share answers each request after a round trip, so it takes many
// requests in flight to keep it busy, whatever the number of cores. A build
// may set another default, so that a whole test suite runs on one thread.
#ifndef RIVULIST_DEFAULT_JOBS
#define RIVULIST_DEFAULT_JOBS 12
#endif
inline constexpr unsigned kDefaultJobs = RIVULIST_DEFAULT_JOBS;

struct BuildSettings {
  std::size_t nameLengthLimit = kCommandLineNameLimit;
  bool byteOrderMark = true;
  // Build and compare every playlist, but create, change and remove nothing.
  bool dryRun = false;
  // 1 walks on the calling thread alone.
  unsigned jobs = kDefaultJobs;
  // Whether the labels go into the log. The window shows them; a command-line
  // run never does, and on a large library they would be most of its memory.
  bool keepLabels = true;
  // When given and set, the run stops as an error stops it: nothing more is
  // put in place, and what it staged is removed (RunStopped).
  const std::atomic<bool>* stop = nullptr;
};

}  // namespace rivulist
