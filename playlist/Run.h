#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/BuildObserver.h"
#include "playlist/BuildSettings.h"
#include "playlist/Publisher.h"
#include "playlist/RunErrors.h"

namespace rivulist {

// What one user action is asked to do, from the command line or the window
// (which keeps the defaults).
struct RunOptions {
  BuildSettings settings;
  // The folder every playlist goes into instead of its root, each line then
  // leading from there to its track; empty for each root itself. Made, with
  // the folders above it, when it is missing and there is something to build.
  std::string into;
  // After a run that met no error, the stale playlists of each root are
  // removed (a dry run only says which).
  bool prune = false;
  // Each root's run keeps what it learnt of its tree, so that a set of its
  // folders can later be brought up to date without walking the rest.
  bool keepTree = false;
  // Told of each folder of a kept tree just before it is listed, on any
  // thread: the root, the folder's path, and its path below the root. A
  // watch adds the folder to what it watches here, so no change after the
  // listing escapes it.
  std::function<void(const std::string& root, const std::string& path, std::string_view below)> listing;
  // A playlist that cannot be written ends only its root's build: it is
  // said, and the next root is built, for a watch that must go on.
  bool goOn = false;
};

// How an action ended, when it did not throw.
struct RunOutcome {
  // 1 when something was said that the user must act on (a path that names
  // no folder, a folder that could not be listed, the folder to write into
  // refused, a stale playlist that could not be removed); else 0.
  int status = 0;
  // Nothing was built: the folder to write into, or a way to a root from
  // it, was refused.
  bool refused = false;
};

class RootRun;

// One user action over `paths`: each that names a folder becomes a root
// whose tree gets its playlists, all under one folder budget; each that does
// not is said (observer's Said) and passed over. Then, when asked, each
// root's stale playlists are removed. Every report goes to `observer`.
// Throws PlaylistError when a playlist cannot be created or written, leaving
// the later roots undone and nothing pruned; RunStopped once the settings'
// stop flag is set, during the build or the pruning.
RunOutcome RunAction(FileSystem& fileSystem, const std::vector<std::string>& paths, const RunOptions& options,
                     BuildObserver* observer = nullptr);

// The same action, kept after it ran: with the options' `keepTree`, each
// root's run stays, with its destination open, to be brought up to date.
class ActionRun {
 public:
  ActionRun(FileSystem& fileSystem, std::vector<std::string> paths, RunOptions options,
            BuildObserver* observer = nullptr);
  ActionRun(const ActionRun&) = delete;
  ActionRun& operator=(const ActionRun&) = delete;
  ~ActionRun();

  // Runs it once, as RunAction does.
  RunOutcome Run();

  // Each root's run, in the order the roots were named; only with
  // `keepTree` or pruning, and only once Run built anything.
  std::deque<std::unique_ptr<RootRun>>& Roots() { return runs_; }
  // Every root the action built, as the runs know them.
  const std::vector<std::string>& RootPaths() const { return roots_; }

 private:
  FileSystem& fs_;
  const std::vector<std::string> paths_;
  const RunOptions options_;
  BuildObserver* const observer_;
  std::vector<std::string> roots_;
  // Before the runs, which hold them.
  std::deque<PlaylistDestination> destinations_;
  std::deque<std::unique_ptr<RootRun>> runs_;
};

// Why a path the user names is no folder to build, in the system's words
// ("No such file or directory", "Not a folder", "Permission denied"); empty
// when it is a folder. A link that leads nowhere names nothing.
std::string WhyNoFolder(FileSystem& fileSystem, const std::string& path);

// A folder as the user would write it: the root without the separator the
// run adds, but for a root such as "/" or "D:\\".
std::string ShownFolder(const std::string& root);

}  // namespace rivulist
