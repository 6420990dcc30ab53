#include "playlist/RootRun.h"

#include <utility>

#include "playlist/Builder.h"
#include "playlist/PathRules.h"
#include "playlist/Prune.h"

namespace rivulist {

// Hears the build's reports on their way to the caller's observer.
class RootRun::Hearing final : public RelayObserver {
 public:
  Hearing(RootRun& run, BuildObserver* next) : RelayObserver(next), run_(run) {}

  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    run_.metErrors_ = true;
    RelayObserver::FolderUnreadable(folder, reason);
  }

  void PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                    const std::string& reason) override {
    run_.foundTracks_ = true;
    if (outcome == WriteOutcome::CannotCreate || outcome == WriteOutcome::WriteFailed) run_.metErrors_ = true;
    // Only pruning needs the names, and on a large library they would be
    // most of the run's memory.
    if (run_.options_.prune) {
      run_.destination_.written.emplace(LastNamePart(path, run_.fs_.Style()));
    }
    RelayObserver::PlaylistDone(label, path, outcome, reason);
  }

 private:
  RootRun& run_;
};

RootRun::RootRun(FileSystem& fileSystem, std::string root, PlaylistDestination& destination, std::string toRoot,
                 std::string below, const RunOptions& options)
    : fs_(fileSystem),
      root_(std::move(root)),
      destination_(destination),
      toRoot_(std::move(toRoot)),
      below_(std::move(below)),
      options_(options) {}

void RootRun::Build(FolderBudget& budget, BuildObserver* observer) {
  Hearing hearing(*this, observer);
  try {
    BuildPlaylists(fs_, PlaylistPlace{&destination_.target, destination_.path, toRoot_, below_}, root_, budget,
                   options_.settings, &hearing);
  } catch (const PlaylistError&) {
    metErrors_ = true;
    throw;
  }
}

bool RootRun::Prune(BuildObserver* observer) {
  if (!destination_.target.folder) return true;
  // Every playlist of a share that is not mounted would look stale: a root
  // with no track at all is more likely gone than emptied.
  if (!foundTracks_) {
    if (observer != nullptr) observer->Said("no track found in '" + ShownFolder(root_) + "': nothing pruned");
    return true;
  }
  // The tracks are looked for through the root as the run opened it, or,
  // when the playlists lie elsewhere, as it is opened now.
  PlaylistTarget rootOpened;
  const PlaylistFolder* rootFolder = destination_.target.folder.get();
  if (!toRoot_.empty()) {
    rootOpened = OpenPlaylistTarget(fs_, root_, false);
    if (!rootOpened.folder) return true;
    rootFolder = rootOpened.folder.get();
  }
  bool removedAll = true;
  const PrunePlace place{destination_.target.folder.get(), destination_.path, rootFolder,
                         PlaylistFormatFor(options_.settings, fs_.Style(), toRoot_), options_.settings.stop};
  PruneStalePlaylists(fs_, place, destination_.written,
                      {[&](const std::string& name) {
                         if (observer != nullptr) observer->PlaylistRemoved(name);
                       },
                       [&](const std::string& message) {
                         removedAll = false;
                         if (observer != nullptr) observer->Said(message);
                       },
                       [&](const std::string& message) {
                         if (observer != nullptr) observer->Said(message);
                       }});
  return removedAll;
}

}  // namespace rivulist
