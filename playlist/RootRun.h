#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/BuildObserver.h"
#include "playlist/KnownTree.h"
#include "playlist/Prune.h"
#include "playlist/Publisher.h"
#include "playlist/Run.h"
#include "playlist/Walk.h"

namespace rivulist {

struct DestinationWay;

// One root's run: its tree built into its destination, and, after the whole
// action went without errors, its stale playlists removed. It hears every
// report of its build before passing it on, and keeps what pruning needs:
// the names written, and whether any track was found at all.
class RootRun {
 public:
  // `toRoot` is the way from the destination to the root in the core's form
  // (empty when the playlists lie in the root); `below`, the destination as
  // a path below the root when it lies inside the tree; `linesToRoot`, the
  // way the lines take instead, when they lead from elsewhere.
  RootRun(FileSystem& fileSystem, std::string root, PlaylistDestination& destination, std::string toRoot,
          std::string below, const RunOptions& options, std::optional<std::string> linesToRoot = std::nullopt);

  // Walks the whole tree. Throws as BuildPlaylists does.
  void Build(FolderBudget& budget, BuildObserver* observer);

  // Whether the build met a folder it could not list or a playlist it could
  // not write: the tracks of a playlist that looks stale may be there.
  bool MetErrors() const { return metErrors_; }

  // Removes the stale playlists of this root from its destination, saying
  // each removal and each failure to `observer`; nothing when the build
  // found no track at all (an unmounted share looks like that). Returns
  // false when a playlist could not be removed. Throws RunStopped once the
  // settings' stop flag is set.
  // `roots` are every root of the action: a folder below another root
  // inside this one is that root's to judge.
  bool Prune(BuildObserver* observer, const std::vector<std::string>& roots);

  // Brings the playlists of the folders at `changed` (paths below the root
  // in the core's form, "Artist/Album/", "" for the root) up to date after a
  // change there, with what depends on them: a subfolder added, moved or
  // removed, the folder above (whose subfolders changed), where playlists
  // gather their subfolders every folder above, and a name that another
  // folder shares. Writes what a fresh run of the whole tree would write,
  // and lists only those folders and what is new below them. Needs a build
  // with the options' `keepTree` first. Throws as Build does.
  // `playlists` are file names in the destination that someone else
  // changed or removed: each is written again as a fresh run would, or,
  // when no folder has it any more, is a stale playlist.
  void Update(const std::vector<std::string>& changed, BuildObserver* observer,
              const std::vector<std::string>& playlists = {});

  // Walks the whole tree again, forgetting what it knew, and then, when
  // asked and the walk went without errors, removes the stale playlists
  // (`roots` as for Prune). For when what changed is not known. Throws as
  // Build does.
  void Rerun(BuildObserver* observer, const std::vector<std::string>& roots);

  // Whether the last build or update ran to its end, so that the tree
  // holds what the disk held; false after one that threw.
  bool TreeTrusted() const { return treeTrusted_; }
  // Whether the tree knows a folder at `below`.
  bool Knows(std::string_view below) const { return tree_ && tree_->Find(below) != nullptr; }
  // What it knows of its tree; null when it keeps none.
  KnownTree* tree() { return tree_.get(); }
  const PlaylistDestination& destination() const { return destination_; }
  // Whether the playlists lie in the root itself.
  bool IntoRoot() const { return toRoot_.empty(); }

  const std::string& root() const { return root_; }

 private:
  class Hearing;

  // Where pruning looks, with the root opened into `rootOpened` where the
  // playlists lie elsewhere; none when the root cannot be opened.
  std::optional<PrunePlace> PlaceToPrune(std::unique_ptr<PlaylistFolder>& rootOpened) const;
  // The way its builds take to the destination and the root.
  DestinationWay Way() const;
  static PruneReport PruneReportTo(BuildObserver* observer, bool& removedAll);
  // The playlist base names of the folders the build visited.
  std::unordered_set<std::string> VisitedNames(const std::vector<std::string>& roots) const;

  // The run's listing hook, told this root's folders; none when not asked.
  std::function<void(const std::string&, std::string_view)> Listing() const;

  // Walks the tree from `start`, entering the subfolders `descend` names and
  // keeping the others as the tree knows them.
  void WalkPart(const std::string& start, const std::function<bool(std::string_view)>& descend,
                BuildObserver* observer);

  FileSystem& fs_;
  const std::string root_;
  PlaylistDestination& destination_;
  const std::string toRoot_;
  const std::string below_;
  const std::optional<std::string> linesToRoot_;
  const RunOptions& options_;
  std::unique_ptr<KnownTree> tree_;
  // Below the root, in the core's form; kept only when pruning follows.
  std::vector<std::string> visited_;
  bool foundTracks_ = false;
  bool metErrors_ = false;
  // Only a whole walk adds to `visited_`; an update prunes by names.
  bool wholeWalk_ = false;
  bool treeTrusted_ = false;
};

}  // namespace rivulist
