#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <span>
#include <string_view>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/BuildObserver.h"
#include "playlist/ListedNames.h"
#include "playlist/Replacement.h"
#include "playlist/RunErrors.h"
#include "playlist/StepsInFlight.h"

namespace rivulist {

// The message a failed playlist is reported with ("Unable to create file
// \"<path>\"", "Stream write error in file \"<path>\""), for CannotCreate,
// WriteFailed and NameRefused; empty for the others.
std::string FailureMessage(WriteOutcome outcome, const std::string& path);

// Where playlists go: the folder that receives them, opened once, so every
// write of the run, and any pruning after it, goes to the folder that was
// opened, whatever its path comes to name meanwhile; a root itself or the
// folder the user named to write into. A dry run opens it behind a record
// that takes every change instead of the disk.
struct PlaylistDestination {
  std::string path;                        // with its trailing separator, as messages name it
  std::unique_ptr<PlaylistFolder> folder;  // null when it could not be opened
  std::string reason;                      // then says why
  // Whether its renames each wait for a round trip to a server.
  StorageKind storage = StorageKind::Local;
  // The run's process, for the names of its own folders there.
  std::uint64_t processNumber = 0;
  // Whose rules its names follow: on Windows no file may bear a device's name.
  PathStyle style = PathStyle::Posix;

  // What one action wrote there: the names, which no pruning of any of its
  // roots may remove (kept only when pruning follows); and, where several
  // roots write into it, which root, by its path, wrote each name last, and
  // the pairs of roots already said to meet there.
  std::unordered_set<std::string> written;
  bool shared = false;
  std::unordered_map<std::string, std::string> writers;
  std::set<std::pair<std::string, std::string>> met;
};
// `path` opened as the destination, with its trailing separator.
PlaylistDestination OpenDestination(FileSystem& fileSystem, const std::string& path, bool dryRun);
// The destination of a dry run into the folder `path` that the run would
// make first, inside `above`, the nearest folder that is there, opened (or
// null).
PlaylistDestination DestinationToBeMade(FileSystem& fileSystem, const std::string& path,
                                        std::unique_ptr<PlaylistFolder> above);

// Puts one playlist folder's playlists in place, in the walk's order, and
// reports each: which playlist wins a shared name, what the log says and
// what is on disk after a stop or an error are as they would be on one
// thread. On a share a few renames go at once, handed over in that order;
// the ones in flight at a stop or an error still land, each whole.
class Publisher {
 public:
  // `stop`, when given and set, stops the run.
  Publisher(const PlaylistDestination& destination, const std::atomic<bool>* stop, BuildObserver* observer);
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;
  ~Publisher();

  // Starts up to `threads` threads for the renames (none: they go on the
  // caller's thread); once, before the first Publish.
  void StartRenamers(unsigned threads, const StepsInFlight::StartThread& startThread);

  // What a listing of the playlist folder showed, each name once, then
  // sealed; before any Stage.
  void Listed(std::string_view name, EntryType type);
  void ListingDone();

  // Compares `bytes` with the playlist `name` and stages them unless they are
  // equal; on any thread. A name no file of the folder's system can bear is
  // NameRefused, and nothing is asked of the folder.
  StagedPlaylist Stage(const std::string& name, std::string_view bytes) {
    return Stage(name, std::span<const std::string_view>(&bytes, 1));
  }
  // The same for bytes in pieces, one after another.
  StagedPlaylist Stage(const std::string& name, std::span<const std::string_view> pieces);
  // The same for a playlist read as it is a moment ago (ReadAsItIs): bytes
  // equal to those are unchanged, as a comparison then would have found.
  StagedPlaylist Stage(const std::string& name, std::string_view bytes, const PlaylistAsItIs& asItIs);

  // The playlist `name` as it is, as Stage would find it; on any thread,
  // once the listing is sealed.
  PlaylistAsItIs ReadAsItIs(const std::string& name);

  // Puts the playlist in place, or hands its rename over, and reports it;
  // on one thread, in the walk's order. `staged` is what Stage gave for
  // `name`, which carries its lowered name. `bytesAgain` builds its bytes anew
  // when an earlier playlist of this run may have taken the name since it
  // was compared. Throws PlaylistError for a playlist that cannot be
  // written, RunStopped once asked to stop; a NameRefused one is only
  // reported.
  void Publish(std::string label, std::string name, StagedPlaylist staged,
               const std::function<std::vector<std::string_view>()>& bytesAgain);

  // Reports a playlist that is not put in place, since its file is a later
  // folder's: as unchanged, nothing being written for it, in the walk's
  // order; on one thread.
  void PassOver(std::string label, std::string name);

  // Waits for every rename handed over and reports it.
  void Finish() { ReportPlaced(0); }

 private:
  struct Pending {
    std::string label;
    std::string name;
    StagedPlaylist staged;
  };
  struct Placed {
    std::shared_ptr<Pending> pending;
    bool renamed;  // its rename was handed over
  };

  StagedPlaylist Stage(const std::string& name, std::uint64_t loweredHash, std::span<const std::string_view> pieces,
                       const PlaylistAsItIs* asItIs = nullptr);
  void ReportPlaced(std::size_t inFlight);
  void Report(const Pending& pending);

  const std::string folderPath_;
  const PathStyle style_;
  const std::atomic<bool>* const stop_;
  BuildObserver* const observer_;
  // Outlives everything it staged: the staging folder goes with it, once
  // nothing is staged in it.
  Replacement replacement_;
  ListedNames names_;
  std::atomic<bool> namesListed_ = false;
  // The names put in place so far, lowered: a folder may ignore case. A
  // false match only costs a wait and one comparison more, so a small filter
  // serves any number of folders.
  class NameFilter;
  std::unique_ptr<NameFilter> placedNames_;
  // Where the folder ignores case: what each name, lowered, was last renamed
  // onto with (its digest, by the lowered name's hash). A comparison made
  // again under another spelling than the one renamed onto may read the
  // file that was there before: the system may still hold that spelling's
  // entry, looked up by a worker ahead of the rename.
  std::unordered_map<std::uint64_t, BytesDigest> renamedInAnyCase_;
  std::deque<Placed> toReport_;
  // Last, so nothing handed over outlives the staging folder.
  std::unique_ptr<StepsInFlight> placing_;
};

}  // namespace rivulist
