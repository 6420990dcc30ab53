#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/TrackTags.h"

namespace rivulist {

// Entries whose names are this many bytes or longer are never tracks.
inline constexpr std::size_t kCommandLineNameLimit = 65535;
inline constexpr std::size_t kWindowNameLimit = 255;

// Threads that list folders and prepare playlists ahead of the walk, as a
// setting: this many, or as many as fit the disk the root lies on.
inline constexpr unsigned kJobsFitTheDisk = 0;
// A build may set another default, so that a whole test suite runs on one
// thread.
#ifndef RIVULIST_DEFAULT_JOBS
#define RIVULIST_DEFAULT_JOBS 0
#endif
inline constexpr unsigned kDefaultJobs = RIVULIST_DEFAULT_JOBS;

// A share or a file system in user space answers each request after a
// round trip, so it takes many requests in flight to keep it busy, whatever
// the number of cores; past this many the slow test mount gains nothing.
inline constexpr unsigned kRemoteJobs = 16;

// A local disk: the cores, but no fewer than this many threads, those past
// the cores held in reserve until listings wait on the disk
// (FirstJobsFor); and this many where the machine does not say.
inline constexpr unsigned kLeastLocalJobs = 8;

// The threads that fit a disk of `kind` on a machine with `hardwareThreads`
// (0 when it does not say).
constexpr unsigned JobsFor(StorageKind kind, unsigned hardwareThreads) {
  const unsigned least = kind == StorageKind::Remote ? kRemoteJobs : kLeastLocalJobs;
  return hardwareThreads > least ? hardwareThreads : least;
}

// Of those, how many take jobs at first, the walk's own thread counted. On
// a local disk, one a core (at least two): a listing the cache answers is
// done sooner than a sleeping thread is woken, so threads past the cores
// only take turns on them and on the pool's lock (on two cores a warm rerun
// of 50,000 albums took 0.86 of the time with one worker beside the walk
// that it took with seven). The walk does a job nobody has taken while it
// waits for a worker's, so one worker never leaves it idle. The others join
// once listings are seen to wait on the disk. A share's all start at once.
constexpr unsigned FirstJobsFor(StorageKind kind, unsigned hardwareThreads) {
  const unsigned jobs = JobsFor(kind, hardwareThreads);
  if (kind == StorageKind::Remote || hardwareThreads == 0) return jobs;
  const unsigned cores = hardwareThreads > 2 ? hardwareThreads : 2;
  return jobs < cores ? jobs : cores;
}

struct BuildSettings {
  std::size_t nameLengthLimit = kCommandLineNameLimit;
  bool byteOrderMark = true;
  // Lines with '/' between folders whatever the system's separator, for
  // players and servers that read '\\' as part of a name.
  bool slashes = false;
  // Playlists named ".m3u" instead of ".m3u8", for players that know no
  // other name; the bytes are the same UTF-8.
  bool m3uNames = false;
  // "#EXTM3U" as the first line, for players that take only an extended list.
  bool extendedHeader = false;
  // Before each track's line, its length and titles from its tags
  // ("#EXTINF:"), which the header then comes with.
  bool trackInfo = false;
  // Tracks within a folder by their tags' disc and number, before those
  // without, instead of by name alone.
  bool albumOrder = false;
  // Reads the tags both ask for; neither is written without it.
  const TagReader* tagReader = nullptr;
  // Build and compare every playlist, but create, change and remove nothing.
  bool dryRun = false;
  // 1 walks on the calling thread alone; kJobsFitTheDisk asks JobsFor for
  // each root.
  unsigned jobs = kDefaultJobs;
  // When given and set, the run stops as an error stops it: nothing more is
  // put in place, and what it staged is removed (RunStopped).
  const std::atomic<bool>* stop = nullptr;
  // Starts a worker thread; empty for std::thread itself. A test stands in
  // to make it fail as a system short of threads or memory does.
  std::function<std::thread(std::function<void()>)> startThread = nullptr;
  // Folders left out of the walk, with everything below them: those whose
  // path below the root matches one of these patterns (FolderGlob's), and,
  // unless told otherwise, those that hold an entry named `.nomedia`, the
  // mark media programs agree means "no media here". The root is walked
  // whatever it holds or is called.
  std::vector<std::string> exclude;
  bool honourNoMedia = true;
  // Each folder's playlist lists its own tracks and then, subfolder by
  // subfolder in the order a file manager shows them, the lines of each
  // subfolder's playlist: a multi-disc album, an artist or the whole
  // library in one list. A folder gets one when any folder below holds
  // tracks.
  bool includeSubfolders = false;
  // The form of each line. As a URI reference, for players that read a line
  // as a URL (VLC reads a '#' as the start of a fragment).
  bool uriLines = false;
  // From this folder instead of from where the playlists lie, for a server
  // that reads its playlists folder's lines from its music folder (MPD);
  // empty for where they lie.
  std::string relativeTo;
  // Each line the track's full path, from the root's own.
  bool absoluteLines = false;
};

}  // namespace rivulist
