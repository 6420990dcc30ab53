#include "playlist/RootRun.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "playlist/Builder.h"
#include "playlist/PathRules.h"
#include "playlist/PlaylistName.h"
#include "playlist/Prune.h"

namespace rivulist {

// Hears the build's reports on their way to the caller's observer.
class RootRun::Hearing final : public RelayObserver {
 public:
  Hearing(RootRun& run, BuildObserver* next) : RelayObserver(next), run_(run) {}

  void FolderVisited(const std::string& folder) override {
    // Only pruning needs them: a folder visited that has no playlist of
    // this run's has none.
    if (run_.options_.prune && run_.wholeWalk_) {
      std::string below = folder.substr(run_.root_.size());
      if (run_.fs_.Style() == PathStyle::Windows) std::replace(below.begin(), below.end(), '\\', '/');
      run_.visited_.push_back(std::move(below));
    }
    RelayObserver::FolderVisited(folder);
  }

  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    run_.metErrors_ = true;
    RelayObserver::FolderUnreadable(folder, reason);
  }

  void PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                    const std::string& reason) override {
    run_.foundTracks_ = true;
    if (outcome == WriteOutcome::CannotCreate || outcome == WriteOutcome::WriteFailed ||
        outcome == WriteOutcome::NameRefused) {
      run_.metErrors_ = true;
    }
    // Only pruning needs the names, and on a large library they would be
    // most of the run's memory.
    PlaylistDestination& destination = run_.destination_;
    if (run_.options_.prune) destination.written.emplace(LastNamePart(path, run_.fs_.Style()));
    if (destination.shared) Met(path, destination);
    RelayObserver::PlaylistDone(label, path, outcome, reason);
  }

 private:
  // Two roots whose playlists meet in one file are said once: the later
  // root's playlist is the one the file keeps, and the user may not know.
  void Met(const std::string& path, PlaylistDestination& destination) {
    const auto [writer, first] =
        destination.writers.try_emplace(std::string(LastNamePart(path, run_.fs_.Style())), run_.root_);
    if (first || writer->second == run_.root_) return;
    if (destination.met.emplace(writer->second, run_.root_).second) {
      Said("'" + path + "' holds the playlists of both '" + ShownFolder(writer->second) + "' and '" +
           ShownFolder(run_.root_) + "': the later one is kept");
    }
    writer->second = run_.root_;
  }

  RootRun& run_;
};

RootRun::RootRun(FileSystem& fileSystem, std::string root, PlaylistDestination& destination, std::string toRoot,
                 std::string below, const RunOptions& options, std::optional<std::string> linesToRoot)
    : fs_(fileSystem),
      root_(std::move(root)),
      destination_(destination),
      toRoot_(std::move(toRoot)),
      below_(std::move(below)),
      linesToRoot_(std::move(linesToRoot)),
      options_(options) {}

DestinationWay RootRun::Way() const { return {&destination_, toRoot_, below_, linesToRoot_}; }

void RootRun::Build(FolderBudget& budget, BuildObserver* observer) {
  Hearing hearing(*this, observer);
  std::optional<TreeWalk> treeWalk;
  if (options_.keepTree && destination_.folder) {
    tree_ = std::make_unique<KnownTree>(destination_.folder->NamesIgnoreCase());
    treeWalk.emplace();
    treeWalk->tree = tree_.get();
    treeWalk->listing = Listing();
  }
  struct WholeWalk {
    bool& flag;
    explicit WholeWalk(bool& flag) : flag(flag) { flag = true; }
    ~WholeWalk() { flag = false; }
  } whole(wholeWalk_);
  treeTrusted_ = false;
  try {
    BuildPlaylists(fs_, Way(), root_, budget, options_.settings, &hearing, treeWalk ? &*treeWalk : nullptr);
  } catch (const PlaylistError&) {
    metErrors_ = true;
    throw;
  }
  treeTrusted_ = true;
  // Everything was just recorded, and written where it was due.
  if (tree_) {
    tree_->TakeTouched();
  }
}

std::function<void(const std::string&, std::string_view)> RootRun::Listing() const {
  if (!options_.listing) return nullptr;
  return [this](const std::string& path, std::string_view below) { options_.listing(root_, path, below); };
}

void RootRun::Rerun(BuildObserver* observer, const std::vector<std::string>& roots) {
  visited_.clear();
  // Another root's names in a shared destination are still that root's.
  if (!destination_.shared) destination_.written.clear();
  foundTracks_ = false;
  metErrors_ = false;
  FolderBudget budget = kFolderBudgetPerAction;
  Build(budget, observer);
  if (options_.prune && !metErrors_) Prune(observer, roots);
}

namespace {

// `below` in the core's form, with its trailing '/' ("" for the root).
std::string AsBelow(std::string below) {
  while (below.starts_with('/')) below.erase(0, 1);
  if (!below.empty() && !below.ends_with('/')) below.push_back('/');
  return below;
}

}  // namespace

void RootRun::WalkPart(const std::string& start, const std::function<bool(std::string_view)>& descend,
                       BuildObserver* observer) {
  TreeWalk treeWalk;
  treeWalk.tree = tree_.get();
  treeWalk.start = start;
  treeWalk.descend = descend;
  treeWalk.listing = Listing();
  const char separator = AddedSeparator(fs_.Style());
  std::string above = root_;
  for (std::string_view rest = start; !rest.empty();) {
    treeWalk.above.push_back(fs_.IdentityOf(above));
    const std::size_t slash = rest.find('/');
    above.append(rest.substr(0, slash)).push_back(separator);
    rest.remove_prefix(slash + 1);
  }
  Hearing hearing(*this, observer);
  FolderBudget budget = kFolderBudgetPerAction;
  BuildPlaylists(fs_, Way(), root_, budget, options_.settings, &hearing, &treeWalk);
}

void RootRun::Update(const std::vector<std::string>& changed, BuildObserver* observer,
                     const std::vector<std::string>& playlists) {
  if (!tree_) return;
  // Each update judges by what it met itself.
  metErrors_ = false;
  treeTrusted_ = false;
  // Each changed folder, and the one above it, whose subfolders may have
  // changed; where playlists gather their subfolders, every folder above.
  std::set<std::string> asked;
  for (const std::string& path : changed) {
    std::string below = AsBelow(path);
    asked.insert(below);
    while (!below.empty()) {
      below = std::string(FolderAbove(below));
      asked.insert(below);
      if (!options_.settings.includeSubfolders) break;
    }
  }
  // A folder the tree does not know yet is found by walking the nearest one
  // above that it knows; one that is gone, from the nearest still there.
  std::set<std::string> targets;
  for (std::string below : asked) {
    while (!below.empty() && (tree_->Find(below) == nullptr || !fs_.IsDirectory(root_ + below)))
      below = std::string(FolderAbove(below));
    targets.insert(below);
  }
  const auto descend = [&](std::string_view below) {
    if (tree_->Find(below) == nullptr) return true;
    const auto at = targets.lower_bound(std::string(below));
    return at != targets.end() && at->starts_with(below);
  };
  std::set<std::string> published;
  struct Published final : RelayObserver {
    Published(BuildObserver* next, std::set<std::string>& names, PathStyle style)
        : RelayObserver(next), names(names), style(style) {}
    void PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                      const std::string& reason) override {
      names.emplace(LastNamePart(path, style));
      RelayObserver::PlaylistDone(label, path, outcome, reason);
    }
    std::set<std::string>& names;
    PathStyle style;
  };
  Published hearing(observer, published, fs_.Style());
  for (auto target = targets.begin(); target != targets.end();) {
    const std::string start = *target;
    WalkPart(start, descend, &hearing);
    // What lies below was walked with it.
    target = targets.lower_bound(start);
    while (target != targets.end() && target->starts_with(start)) ++target;
  }
  // A name another folder shares may now be that folder's to write: it is
  // listed once, and written if it differs.
  // A name no folder has any more is a stale playlist, removed when asked
  // by pruning's rules.
  const auto none = [](std::string_view) { return false; };
  std::set<std::string> names(playlists.begin(), playlists.end());
  for (std::string& name : tree_->TakeTouched()) names.insert(std::move(name));
  std::vector<std::string> stale;
  for (const std::string& name : names) {
    const KnownTree::Folder* owner = tree_->OwnerOf(name);
    if (owner == nullptr) {
      stale.push_back(name);
    } else if (!published.contains(owner->playlist)) {
      WalkPart(KnownTree::BelowOf(*owner), none, &hearing);
    }
  }
  tree_->TakeTouched();
  treeTrusted_ = true;
  if (!options_.prune || stale.empty() || metErrors_) return;
  std::unique_ptr<PlaylistFolder> rootOpened;
  const std::optional<PrunePlace> place = PlaceToPrune(rootOpened);
  if (!place) return;
  bool removedAll = true;
  for (const std::string& name : stale) PruneStalePlaylist(fs_, *place, name, PruneReportTo(observer, removedAll));
}

std::optional<PrunePlace> RootRun::PlaceToPrune(std::unique_ptr<PlaylistFolder>& rootOpened) const {
  // The tracks are looked for through the root as the run opened it, or,
  // when the playlists lie elsewhere, as it is opened now.
  const PlaylistFolder* rootFolder = destination_.folder.get();
  if (!toRoot_.empty()) {
    std::string reason;
    rootOpened = fs_.OpenPlaylistFolder(root_, reason);
    if (!rootOpened) return std::nullopt;
    rootFolder = rootOpened.get();
  }
  return PrunePlace{destination_.folder.get(), destination_.path, rootFolder,
                    PlaylistFormatFor(options_.settings, fs_.Style(), linesToRoot_ ? *linesToRoot_ : toRoot_),
                    options_.settings.stop};
}

PruneReport RootRun::PruneReportTo(BuildObserver* observer, bool& removedAll) {
  return {[observer](const std::string& name) {
            if (observer != nullptr) observer->PlaylistRemoved(name);
          },
          [observer, &removedAll](const std::string& message) {
            removedAll = false;
            if (observer != nullptr) observer->Said(message);
          },
          [observer](const std::string& message) {
            if (observer != nullptr) observer->Said(message);
          }};
}

std::unordered_set<std::string> RootRun::VisitedNames(const std::vector<std::string>& roots) const {
  const PathStyle style = fs_.Style();
  const std::string rootName = RootName(RootNameNeedsResolving(root_, style) ? fs_.ResolvedPath(root_) : root_, style);
  // A folder that is also below another root inside this one is left to
  // that root: a name left out only keeps a playlist.
  std::vector<std::string> inner;
  for (const std::string& other : roots) {
    if (other.size() > root_.size() && other.starts_with(root_)) {
      std::string below = other.substr(root_.size());
      if (style == PathStyle::Windows) std::replace(below.begin(), below.end(), '\\', '/');
      inner.push_back(std::move(below));
    }
  }
  std::unordered_set<std::string> names;
  for (const std::string& below : visited_) {
    if (std::any_of(inner.begin(), inner.end(), [&](const std::string& in) { return below.starts_with(in); })) continue;
    names.insert(PlaylistBaseName(below, rootName));
  }
  return names;
}

bool RootRun::Prune(BuildObserver* observer, const std::vector<std::string>& roots) {
  if (!destination_.folder) return true;
  // Every playlist of a share that is not mounted would look stale: a root
  // with no track at all is more likely gone than emptied.
  if (!foundTracks_) {
    if (observer != nullptr) observer->Said("no track found in '" + ShownFolder(root_) + "': nothing pruned");
    return true;
  }
  std::unique_ptr<PlaylistFolder> rootOpened;
  const std::optional<PrunePlace> place = PlaceToPrune(rootOpened);
  if (!place) return true;
  bool removedAll = true;
  PruneStalePlaylists(fs_, *place, destination_.written, VisitedNames(roots), PruneReportTo(observer, removedAll));
  return removedAll;
}

}  // namespace rivulist
