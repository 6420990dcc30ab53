#include "playlist/Walk.h"

#include <chrono>
#include <utility>

#include "playlist/PathRules.h"

namespace rivulist {

namespace {

// Folders listed (and their playlists prepared) ahead of the walk: enough
// to keep a network share busy and to let workers on a fast disk do a long
// stretch between two waits, few enough that memory stays flat on any tree.
constexpr std::size_t kListingsAhead = 256;

}  // namespace

Walk::Walk(FileSystem& fileSystem, const std::string& root, const Selection& selection, FolderBudget& budget,
           const Settings& settings, WalkVisitor& visitor, BuildObserver* observer)
    : fs_(fileSystem),
      root_(root),
      selection_(selection),
      // The system's own separator, whatever the root was written with: the
      // root may end in '/' on Windows.
      separator_(AddedSeparator(fileSystem.Style())),
      budget_(budget),
      stop_(settings.stop),
      visitor_(visitor),
      observer_(observer),
      start_(settings.start),
      above_(settings.above),
      descend_(settings.descend),
      noteVisited_(settings.noteVisited),
      listing_(settings.listing),
      ahead_(
          settings.workers, kListingsAhead, [this](WalkedFolder& folder, bool ahead) { ListAndPrepare(folder, ahead); },
          [](const WalkedFolder& folder) { return folder.subfolders.size(); },
          [this](WalkedFolder& parent, std::size_t n) { return MakeChild(parent, n); }, settings.startThread,
          settings.firstWorkers) {}

void Walk::Run() {
  auto first = std::make_shared<WalkedFolder>();
  first->path = root_;
  if (!start_.empty()) {
    for (const char c : start_) first->path.push_back(c == '/' ? separator_ : c);
    first->below = start_;
    first->name = LastNamePart(WithoutTrailingSeparator(start_, PathStyle::Posix), PathStyle::Posix);
    first->leftOut = selection_.LeavesOut(start_);
    // What lies above is not on the walk's stack: only identities tell a
    // link back up.
    first->linked = true;
    if (!above_.empty()) first->listing.above = above_.back();
  }
  Enter(ahead_.First(std::move(first)));
  while (!stack_.empty()) {
    StopIfAsked(stop_);
    Frame& top = stack_.back();
    if (top.nextSubfolder < top.folder->subfolders.size()) {
      std::shared_ptr<WalkedFolder> child = ahead_.Child(*top.folder, top.nextSubfolder++);
      if (child->isDirectory) {
        Enter(std::move(child));
      } else {
        ahead_.Drop(*child);
      }
      continue;
    }
    std::shared_ptr<WalkedFolder> done = std::move(top.folder);
    stack_.pop_back();
    ahead_.Drop(*done);
    if (noteVisited_ && !stack_.empty()) stack_.back().folder->visited.push_back(done->entry);
    visitor_.Finish(std::move(done));
  }
}

// The job for the `n`th subfolder of a listed folder, under the pool's lock:
// only what another worker making a sibling could change at the same time.
// Every thread wants that lock once a folder; the rest is the job's own
// (Describe).
std::shared_ptr<WalkedFolder> Walk::MakeChild(WalkedFolder& parent, std::size_t n) const {
  std::shared_ptr<WalkedFolder> child = WorkAhead::Hold(std::make_unique<WalkedFolder>());
  child->entry = parent.subfolders[n];
  child->parent = &parent;
  child->parentOpen = parent.listing.open;
  // Its last subfolder has its own hold on it: the parent need not stay
  // open for anything else.
  if (n + 1 == parent.subfolders.size()) parent.listing.open.reset();
  return child;
}

// What a child job is, from its parent's listing, on the thread that runs
// it: nothing of the parent read here changes once the parent is done, and
// the parent outlives the run (its worker or the walk holds it).
void Walk::Describe(WalkedFolder& child) const {
  const WalkedFolder& parent = *child.parent;
  const FolderEntry& entry = parent.listing.entries[child.entry];
  // Each path made in one allocation.
  child.path.reserve(parent.path.size() + entry.name.size() + 1);
  child.path.append(parent.path).append(entry.name).push_back(separator_);
  child.below.reserve(parent.below.size() + entry.name.size() + 1);
  child.below.append(parent.below).append(entry.name).push_back('/');
  child.testDirectory = entry.type == EntryType::Unknown;
  // Below a link the folders' paths no longer say where they are: a link
  // to the root's parent leads back to the root by a plain name.
  child.linked = entry.link || parent.linked;
  child.listing.above = parent.listing.identity;
  child.name = entry.name;
  // Asked before anything else, so an excluded folder is never even listed.
  child.leftOut = selection_.LeavesOut(child.below);
}

// One job: list a folder and prepare its playlist, on a worker ahead of the
// walk or on the walk's thread when no worker got to it first (and at -j 1):
// handing the preparing to another thread later would cost more than the
// preparing itself on a fast disk. The walk still decides whether the
// playlist is put in place.
void Walk::ListAndPrepare(WalkedFolder& folder, bool ahead) {
  // The first job is described by the walk itself.
  if (folder.parent != nullptr) Describe(folder);
  // The root is listed first, on the walk's thread, before any worker
  // prepares a playlist: its names tell which playlists exist already.
  const bool learnRootNames = folder.path == root_ && !ahead && !rootListed_;
  List(folder, learnRootNames);
  if (learnRootNames) {
    if (folder.listed) visitor_.RootListed();
    rootListed_ = true;
  }
  if (folder.listed && folder.holdsTracks) visitor_.Prepare(folder);
  // Its tracks may have been opened relative to it; only subfolders are
  // opened relative to it from now on.
  if (folder.subfolders.empty()) folder.listing.open.reset();
}

void Walk::List(WalkedFolder& folder, bool learnRootNames) {
  folder.isDirectory = !folder.testDirectory || fs_.IsDirectory(folder.path);
  if (!folder.isDirectory || !selection_.Enters(folder.below)) {
    folder.parentOpen.reset();
    return;
  }
  if (folder.leftOut) {
    folder.parentOpen.reset();
    return;
  }
  // Files that are no tracks play no further part; a root that holds a
  // playlist for each of 200,000 folders would otherwise keep every name.
  // Whether the folder holds tracks is learnt in the same pass, here on the
  // worker, so the walk's own thread never looks at the names again.
  folder.holdsTracks = false;
  // The mark is learnt in the same pass, being a file that is no track.
  const bool mayBeMarked = !folder.below.empty();
  bool markedInAnotherCase = false;
  folder.listing.keep = [this, &folder, learnRootNames, mayBeMarked, &markedInAnotherCase](std::string_view name,
                                                                                           EntryType type) {
    if (learnRootNames) visitor_.RootEntry(name, type);
    if (mayBeMarked) {
      const Selection::Mark mark = selection_.MarkOf(name);
      folder.leftOut = folder.leftOut || mark == Selection::Mark::NoMedia;
      markedInAnotherCase = markedInAnotherCase || mark == Selection::Mark::NoMediaWhereCaseIsIgnored;
    }
    const bool track = selection_.IsTrack(name);
    folder.holdsTracks = folder.holdsTracks || track;
    return type != EntryType::File || track;
  };
  folder.listing.keepOpen = true;
  // Nothing else is listed until the walk's first folder is.
  folder.listing.readAhead = folder.parent == nullptr;
  if (listing_) listing_(folder.path, folder.below);
  const auto start = std::chrono::steady_clock::now();
  folder.listed = folder.parentOpen ? folder.parentOpen->List(folder.name, folder.listing)
                                    : fs_.ListFolder(folder.path, folder.listing);
  folder.waited = std::chrono::steady_clock::now() - start;
  folder.parentOpen.reset();
  folder.listing.keep = nullptr;
  if (!folder.listed) return;
  // Only the folder knows its own case rules: one that ignores case finds
  // `.NOMEDIA` by the mark's own name, one that keeps case does not (where
  // both were there, the listing showed the mark itself). Asked once, and
  // only of a folder that holds such a name.
  if (markedInAnotherCase && !folder.leftOut) {
    folder.leftOut = fs_.Exists(folder.path + std::string(Selection::kNoMedia));
  }
  if (folder.leftOut) {
    // Nothing of it plays a part: no playlist, no subfolder.
    folder.holdsTracks = false;
    folder.listing.entries = {};
    folder.listing.names.Clear();
    folder.listing.open.reset();
    return;
  }
  // A link may lead back to a folder the walk is inside; only then is the
  // folder's identity worth a question where the listing did not tell it.
  if (folder.linked && !folder.listing.identity.known) folder.listing.identity = fs_.IdentityOf(folder.path);
  folder.subfolders.clear();
  folder.kept.clear();
  const std::vector<FolderEntry>& entries = folder.listing.entries;
  std::string below;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!selection_.MayEnter(entries[i])) continue;
    bool enter = true;
    if (descend_) {
      below.assign(folder.below).append(entries[i].name).push_back('/');
      enter = descend_(below);
    }
    (enter ? folder.subfolders : folder.kept).push_back(static_cast<std::uint32_t>(i));
  }
}

bool Walk::IsOnStack(const FolderIdentity& identity) {
  if (!identity.known) return false;
  for (const FolderIdentity& above : above_) {
    if (above == identity) return true;
  }
  for (Frame& frame : stack_) {
    // Asked only now: a folder's identity costs a question on some systems.
    if (!frame.identity.known && !frame.identityAsked) {
      frame.identity = fs_.IdentityOf(frame.folder->path);
      frame.identityAsked = true;
    }
    if (frame.identity == identity) return true;
  }
  return false;
}

void Walk::Enter(std::shared_ptr<WalkedFolder> folder) {
  // A folder left out is not visited, and costs nothing.
  if (!selection_.Enters(folder->below)) {
    ahead_.Drop(*folder);
    return;
  }
  // Left out by the user's choice, so it costs nothing, whatever is left of
  // the budget.
  if (folder->leftOut) {
    if (observer_ != nullptr) observer_->FolderLeftOut(folder->path);
    ahead_.Drop(*folder);
    return;
  }
  // The folder is listed by now (the budget is checked only once a child
  // is listed); once the budget is spent it is dropped unvisited.
  if (budget_ <= 0) {
    --budget_;
    ahead_.Drop(*folder);
    return;
  }
  // A link back to a folder the walk is inside would repeat it forever; it
  // is passed over without costing the budget.
  if (folder->listed && IsOnStack(folder->listing.identity)) {
    ahead_.Drop(*folder);
    return;
  }
  if (--budget_ < 0 || !folder->listed) {
    // Said where the walk meets it, so the report's order is the walk's.
    if (folder->isDirectory && !folder->listed && !folder->listing.failure.empty() && observer_ != nullptr) {
      observer_->FolderUnreadable(folder->path, folder->listing.failure);
    }
    ahead_.Drop(*folder);
    return;
  }
  if (observer_ != nullptr) observer_->FolderVisited(folder->path);
  const FolderIdentity identity = folder->listing.identity;
  stack_.push_back({std::move(folder), identity});
}

}  // namespace rivulist
