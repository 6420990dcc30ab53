#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/BuildObserver.h"
#include "playlist/FolderPlaylist.h"
#include "playlist/RunErrors.h"
#include "playlist/Selection.h"
#include "playlist/WorkAhead.h"

namespace rivulist {

// Folders one user action may visit, shared by every folder it names.
using FolderBudget = std::int32_t;
inline constexpr FolderBudget kFolderBudgetPerAction = 0xFFFFFF;

// A folder the walk may enter, listed (and its playlist prepared) by a
// worker ahead of the walk or by the walk itself when no worker got to it
// first.
struct WalkedFolder final : AheadJob {
  // Set as its job begins, from the parent's listing, but for the first.
  std::string path;            // as the system takes it, with its trailing separator
  std::string below;           // its path below the root in the core's form: "" or "Artist/Album/"
  bool testDirectory = false;  // the parent's listing could not tell it is a folder
  bool linked = false;         // reached through a link, here or above
  std::string name;            // its entry's name in the parent's listing
  // Excluded by the user, or found to hold `.nomedia`: not listed, or its
  // listing put away, and not visited.
  bool leftOut = false;
  // The parent, open, until this folder is listed relative to it.
  std::shared_ptr<const PlaylistFolder> parentOpen;

  // Set once the job is done.
  bool isDirectory = false;
  bool listed = false;
  FolderListing listing;
  // Positions in `listing.entries` of the entries the walk would enter.
  std::vector<std::uint32_t> subfolders;
  // Positions of the entries the walk may enter but was told not to: the
  // caller knows them from an earlier walk.
  std::vector<std::uint32_t> kept;
  // Positions of the subfolders that were visited and finished, in order,
  // where the walk was asked to note them.
  std::vector<std::uint32_t> visited;
  // Its own position in the parent's listing.
  std::uint32_t entry = 0;
  bool holdsTracks = false;  // some entry is a track: the folder gets a playlist
  PreparedPlaylist playlist;
  // What its tracks' tags give, where the playlist needs them.
  FolderTags tags;
  // The folder above, on the walk's stack while this one is walked; null for
  // the root. What its subfolders gathered, once each is finished.
  WalkedFolder* parent = nullptr;
  std::vector<GatheredLines> gathered;
};

// What the walk hands on. Prepare may run on any thread; the others run on
// the walk's thread, in the order a walk on one thread gives.
class WalkVisitor {
 public:
  virtual ~WalkVisitor() = default;
  // Each entry of the root's listing, before any folder is prepared.
  virtual void RootEntry(std::string_view name, EntryType type) { (void)name, (void)type; }
  virtual void RootListed() {}
  // A listed folder that holds tracks, the root's included, ahead of the walk
  // on a worker or on the walk's thread.
  virtual void Prepare(WalkedFolder& folder) = 0;
  // Every folder below `folder` is done: its playlist, if it has one, is
  // next. Each visited folder is finished, with tracks or without.
  virtual void Finish(std::shared_ptr<WalkedFolder> folder) = 0;
};

// Walks the tree below a root depth first, deepest folders finished first
// and the root last, the siblings in the order the system lists them. It
// alone decides which folders are visited: through the selection (which
// also leaves folders out, taking no unit of the budget), the budget (one
// unit a folder; none is visited once it is spent) and a guard
// against links that lead back into a folder the walk is inside. Workers
// only list and prepare ahead of it, so what it hands on never depends on
// timing.
//
// It keeps its own stack instead of recursing, so the deepest tree a file
// system allows cannot overflow the thread's stack.
class Walk {
 public:
  struct Settings {
    unsigned workers = 0;  // threads besides the walk's own
    WorkAhead::StartThread startThread;
    // When given and set, the walk throws RunStopped between two folders.
    const std::atomic<bool>* stop = nullptr;
    // Where the walk starts, as a path below the root in the core's form
    // ("Artist/", "" for the root itself), for a caller that brings a part
    // of a tree it walked before up to date; and the identities of the
    // folders above it, from the root down, which a link below may lead
    // back to.
    std::string start;
    std::vector<FolderIdentity> above;
    // When given, whether to enter the subfolder at this path below the
    // root; the others are kept as the caller knows them (WalkedFolder's
    // `kept`). Asked on any thread.
    std::function<bool(std::string_view below)> descend;
    // Whether each folder keeps the positions of the subfolders it visited
    // (WalkedFolder's `visited`), for a caller that records the tree.
    bool noteVisited = false;
    // Told of each folder just before it is listed, on any thread, for a
    // caller that watches what it lists: a change after this moment is the
    // caller's to see.
    std::function<void(const std::string& path, std::string_view below)> listing;
    // Of the workers, how many list at first; the others join once listings
    // are seen to wait on the storage (see WorkAhead).
    unsigned firstWorkers = WorkAhead::kAllWorkers;
  };

  Walk(FileSystem& fileSystem, const std::string& root, const Selection& selection, FolderBudget& budget,
       const Settings& settings, WalkVisitor& visitor, BuildObserver* observer);

  unsigned Workers() const { return ahead_.Workers(); }
  unsigned ActiveWorkers() { return ahead_.ActiveWorkers(); }
  const std::string& StartFailure() const { return ahead_.StartFailure(); }

  void Run();

 private:
  struct Frame {
    std::shared_ptr<WalkedFolder> folder;
    FolderIdentity identity;
    bool identityAsked = false;
    std::size_t nextSubfolder = 0;
  };

  void ListAndPrepare(WalkedFolder& folder, bool ahead);
  void List(WalkedFolder& folder, bool learnRootNames);
  bool IsOnStack(const FolderIdentity& identity);
  void Enter(std::shared_ptr<WalkedFolder> folder);
  std::shared_ptr<WalkedFolder> MakeChild(WalkedFolder& parent, std::size_t n) const;
  void Describe(WalkedFolder& child) const;

  FileSystem& fs_;
  const std::string& root_;
  const Selection& selection_;
  const char separator_;
  FolderBudget& budget_;
  const std::atomic<bool>* const stop_;
  WalkVisitor& visitor_;
  BuildObserver* const observer_;
  const std::string start_;
  const std::vector<FolderIdentity> above_;
  const std::function<bool(std::string_view below)> descend_;
  const bool noteVisited_;
  const std::function<void(const std::string& path, std::string_view below)> listing_;
  bool rootListed_ = false;
  std::vector<Frame> stack_;
  // Last, so the workers stop before anything they use goes.
  OrderedWorkAhead<WalkedFolder> ahead_;
};

}  // namespace rivulist
