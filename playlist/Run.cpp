#include "playlist/Run.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <utility>

#include "platform/WindowsDeviceNames.h"
#include "playlist/PathRules.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/RootRun.h"

namespace rivulist {

namespace {

// The folder every playlist goes into, as planned before anything is made:
// its resolved path (links followed) as it is or will be once made, and the
// folders still to make, outermost first.
struct IntoPlan {
  std::string path;  // with its trailing separator
  std::string resolved;
  std::string existing;  // the nearest folder that is there, with its trailing separator
  std::vector<std::string> toMake;
};

// Plans `folder` as the place to write into; returns why it cannot be one,
// in the system's words, or empty.
std::string PlanInto(FileSystem& fileSystem, const std::string& folder, IntoPlan& plan) {
  const PathStyle style = fileSystem.Style();
  plan.path = RootPath(folder, style);
  // Up to the nearest folder that is there; what is missing below it is
  // made later, once there is something to build.
  std::string existing(WithoutTrailingSeparator(plan.path, style));
  // Windows opens the device for such a name, whatever stands above it.
  if (style == PathStyle::Windows && IsWindowsDeviceName(LastNamePart(existing, style))) {
    return kWindowsDeviceNameReason;
  }
  std::vector<std::string> missing;
  std::string why = WhyNoFolder(fileSystem, existing);
  while (why == "No such file or directory") {
    const std::string_view name = LastNamePart(existing, style);
    std::string above(WithoutTrailingSeparator(existing.substr(0, existing.size() - name.size()), style));
    // A name that only walks ("." or "..") cannot be made.
    if (name.empty() || name == "." || name == ".." || above == existing) return why;
    // A relative path starts where the program was started.
    if (above.empty()) above = ".";
    if (style == PathStyle::Windows && IsWindowsDeviceName(LastNamePart(above, style))) {
      return kWindowsDeviceNameReason;
    }
    missing.emplace_back(existing);
    existing = std::move(above);
    why = WhyNoFolder(fileSystem, existing);
  }
  if (!why.empty()) return why;
  const std::string resolved = fileSystem.ResolvedPath(existing);
  if (resolved.empty()) return "No such file or directory";
  plan.resolved = WithTrailingSeparator(resolved, style);
  plan.existing = RootPath(existing, style);
  for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
    plan.toMake.push_back(*made);
    plan.resolved.append(LastNamePart(*made, style)).push_back(AddedSeparator(style));
  }
  return {};
}

// Makes what the plan still misses; returns the system's reason when it
// cannot.
std::string MakeInto(FileSystem& fileSystem, const IntoPlan& plan) {
  for (const std::string& folder : plan.toMake) {
    std::string reason;
    if (!fileSystem.MakeFolder(folder, reason)) return reason;
  }
  return {};
}

// The destination below the root in the core's form ("Playlists/"), when the
// one lies inside the other: judged on the folders themselves, not on how
// the user spelled them.
std::string BelowRoot(const std::string& resolvedRoot, const std::string& resolvedInto, PathStyle style) {
  const std::optional<std::string> way = RelativeWay(resolvedRoot, resolvedInto, style);
  if (!way || way->empty() || way->starts_with("../")) return {};
  return *way;
}

// A root of the action, checked before anything is built.
struct NamedRoot {
  std::string root;
  std::string resolved;
  std::string toRoot;
  std::string below;
  std::optional<std::string> linesToRoot;
};

// Where the settings lead the lines from elsewhere than where the playlists
// lie, the way each root's lines take: from the folder to lead from, or the
// root's full path, both resolved as the folder to write into is. A root no
// such line can reach refuses the whole action, as for that folder.
RunOutcome LeadLines(FileSystem& fileSystem, const BuildSettings& settings, std::vector<NamedRoot>& roots,
                     const std::function<void(const std::string&)>& say) {
  const std::string& from = settings.relativeTo;
  if (from.empty() && !settings.absoluteLines) return {};
  const PathStyle style = fileSystem.Style();
  const auto refuse = [&](const std::string& message) {
    say(message);
    return RunOutcome{1, true};
  };
  IntoPlan leadFrom;
  if (!from.empty()) {
    if (const std::string why = PlanInto(fileSystem, from, leadFrom); !why.empty()) {
      return refuse("'" + from + "': " + why);
    }
  }
  for (NamedRoot& named : roots) {
    if (named.resolved.empty()) named.resolved = fileSystem.ResolvedPath(named.root);
    if (named.resolved.empty()) return refuse("'" + ShownFolder(named.root) + "': No such file or directory");
    std::optional<std::string> way = FullPathInCoreForm(named.resolved, style);
    if (!from.empty()) {
      way = RelativeWay(leadFrom.resolved, named.resolved, style);
      if (!way) return refuse("no relative path leads from '" + from + "' to '" + ShownFolder(named.root) + "'");
    }
    if (HoldsLineBreak(*way)) {
      return refuse("'" + ShownFolder(named.root) + "': the way to it" + (from.empty() ? "" : " from '" + from + "'") +
                    " holds a line break, which no playlist line can hold");
    }
    named.linesToRoot = std::move(way);
  }
  return {};
}

}  // namespace

std::string ShownFolder(const std::string& root) {
  if (root.size() < 2 || root[root.size() - 2] == ':') return root;
  return root.substr(0, root.size() - 1);
}

std::string WhyNoFolder(FileSystem& fileSystem, const std::string& path) {
  if (fileSystem.IsDirectory(path)) return {};
  if (!fileSystem.Exists(path)) return "No such file or directory";
  if (fileSystem.ResolvedPath(path).empty()) {
    // Something is there that cannot be followed: a link that leads nowhere
    // (only its target is what the user meant), a link that loops, or a
    // folder on the way this user may not enter. The system's own words
    // tell which.
    FolderListing listing;
    if (!fileSystem.ListFolder(RootPath(path, fileSystem.Style()), listing) && !listing.failure.empty()) {
      return listing.failure;
    }
    return "No such file or directory";
  }
  return "Not a folder";
}

ActionRun::ActionRun(FileSystem& fileSystem, std::vector<std::string> paths, RunOptions options,
                     BuildObserver* observer)
    : fs_(fileSystem), paths_(std::move(paths)), options_(std::move(options)), observer_(observer) {}

ActionRun::~ActionRun() = default;

RunOutcome RunAction(FileSystem& fileSystem, const std::vector<std::string>& paths, const RunOptions& options,
                     BuildObserver* observer) {
  ActionRun action(fileSystem, paths, options, observer);
  return action.Run();
}

RunOutcome ActionRun::Run() {
  FileSystem& fileSystem = fs_;
  const std::vector<std::string>& paths = paths_;
  const RunOptions& options = options_;
  BuildObserver* const observer = observer_;
  const PathStyle style = fileSystem.Style();
  const auto say = [observer](const std::string& message) {
    if (observer != nullptr) observer->Said(message);
  };
  RunOutcome outcome;
  // Said before the build, which may take minutes, and the other folders
  // are still built: a typo in one of many must not cost the rest.
  std::vector<NamedRoot> roots;
  for (const std::string& path : paths) {
    const std::string why = WhyNoFolder(fileSystem, path);
    if (why.empty()) {
      roots.push_back({RootPath(path, style), {}, {}, {}, {}});
      continue;
    }
    say("'" + path + "': " + why);
    outcome.status = 1;
  }
  const bool intoElsewhere = !options.into.empty();
  const auto refuse = [&](const std::string& message) {
    say(message);
    return RunOutcome{1, true};
  };
  // A folder to write into that cannot take the playlists, or that no
  // relative path leads from to a root, would make every line wrong:
  // nothing is built, and nothing is made.
  IntoPlan into;
  if (intoElsewhere) {
    if (const std::string why = PlanInto(fileSystem, options.into, into); !why.empty()) {
      return refuse("'" + options.into + "': " + why);
    }
    for (NamedRoot& named : roots) {
      // Both resolved, links followed, so a line leads from the folder
      // exactly as a player reading it there follows it.
      named.resolved = fileSystem.ResolvedPath(named.root);
      const std::optional<std::string> way =
          named.resolved.empty() ? std::nullopt : RelativeWay(into.resolved, named.resolved, style);
      if (!way) {
        return refuse("no relative path leads from '" + options.into + "' to '" + ShownFolder(named.root) + "'");
      }
      if (HoldsLineBreak(*way)) {
        return refuse("'" + ShownFolder(named.root) + "': the way to it from '" + options.into +
                      "' holds a line break, which no playlist line can hold");
      }
      named.toRoot = *way;
      named.below = BelowRoot(named.resolved, into.resolved, style);
    }
  }
  if (const RunOutcome refused = LeadLines(fileSystem, options.settings, roots, say); refused.refused) return refused;
  if (roots.empty()) return outcome;

  // Every playlist and any pruning after the build go to the folders as the
  // run opened them, whatever their paths come to name meanwhile.
  std::deque<PlaylistDestination>& destinations = destinations_;
  std::map<std::string, PlaylistDestination*> byRoot;
  // A kept tree is brought up to date later, through the destination its
  // run opened.
  const bool keep = options.prune || options.keepTree;
  if (intoElsewhere) {
    if (!options.settings.dryRun) {
      if (const std::string why = MakeInto(fileSystem, into); !why.empty()) {
        return refuse("'" + options.into + "': " + why);
      }
    }
    PlaylistDestination& destination = destinations.emplace_back();
    if (options.settings.dryRun && !into.toMake.empty()) {
      // A dry run makes nothing: a folder still to make holds nothing yet,
      // and fails as the run would where the folder above takes none.
      std::string reason;
      std::unique_ptr<PlaylistFolder> above = fileSystem.OpenPlaylistFolder(into.existing, reason);
      if (above && !above->MayMakeFolder(reason)) return refuse("'" + options.into + "': " + reason);
      destination = DestinationToBeMade(fileSystem, into.path, std::move(above));
    } else {
      destination = OpenDestination(fileSystem, into.path, options.settings.dryRun);
    }
    destination.shared = roots.size() > 1;
  }
  for (const NamedRoot& named : roots) roots_.push_back(named.root);
  std::deque<std::unique_ptr<RootRun>>& runs = runs_;
  FolderBudget budget = kFolderBudgetPerAction;
  for (const NamedRoot& named : roots) {
    PlaylistDestination* destination = intoElsewhere ? &destinations.front() : nullptr;
    if (!intoElsewhere) {
      // Kept open for the pruning after the build; otherwise each root is
      // closed once its tree is done, so a drop of many folders holds few.
      if (keep) {
        const std::string resolved = fileSystem.ResolvedPath(named.root);
        const auto [at, first] = byRoot.try_emplace(resolved.empty() ? named.root : resolved);
        if (first) {
          at->second = &destinations.emplace_back(OpenDestination(fileSystem, named.root, options.settings.dryRun));
        }
        destination = at->second;
      } else {
        if (!destinations.empty()) destinations.pop_front();
        destination = &destinations.emplace_back(OpenDestination(fileSystem, named.root, options.settings.dryRun));
      }
    }
    RootRun& run = *runs.emplace_back(std::make_unique<RootRun>(fileSystem, named.root, *destination, named.toRoot,
                                                                named.below, options, named.linesToRoot));
    try {
      run.Build(budget, observer);
    } catch (const PlaylistError& error) {
      if (!options.goOn) throw;
      say(error.Line());
    }
    // A folder that could not be listed may hold the tracks of a playlist
    // that looks stale: nothing is pruned after such a run.
    if (run.MetErrors()) outcome.status = 1;
    if (!keep) runs.pop_back();
  }
  if (!options.prune || std::any_of(runs.begin(), runs.end(), [](const auto& run) { return run->MetErrors(); })) {
    return outcome;
  }
  std::set<std::string> pruned;
  for (const std::unique_ptr<RootRun>& run : runs) {
    if (!pruned.insert(run->root()).second) continue;
    if (!run->Prune(observer, roots_)) outcome.status = 1;
  }
  return outcome;
}

}  // namespace rivulist
