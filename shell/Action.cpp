#include "shell/Action.h"

#include "platform/ExtendedPath.h"
#include "platform/StopRequests.h"
#include "playlist/PathRules.h"

namespace rivulist {

std::string RootPath(std::string_view path, PathStyle style) {
  // The one place a folder the user names gets its trailing separator.
  // Extra ones ("Music//") would leave an empty last name part, and the
  // root's playlist would be named ".m3u8"; a bare "/" or "D:\" keeps its
  // one.
  while (path.size() >= 2 && IsSeparator(path[path.size() - 2], style) && IsSeparator(path.back(), style)) {
    path = WithoutTrailingSeparator(path, style);
  }
  // Windows opens `Only` for a typed `Only.` or `Only `; the folders below
  // are joined to the name it opened.
  if (style == PathStyle::Windows) path = WithoutTrailingDotsAndSpaces(path);
  return WithTrailingSeparator(path, style);
}

std::string WhyNoFolder(FileSystem& fileSystem, const std::string& path) {
  if (fileSystem.IsDirectory(path)) return {};
  if (!fileSystem.Exists(path, nullptr)) return "No such file or directory";
  if (fileSystem.ResolvedPath(path).empty()) {
    // Something is there that cannot be followed: a link that leads nowhere
    // (only its target is what the user meant), or a folder on the way this
    // user may not enter. The system's own words tell which.
    FolderListing listing;
    if (!fileSystem.ListFolder(RootPath(path, fileSystem.Style()), listing) && !listing.failure.empty()) {
      return listing.failure;
    }
    return "No such file or directory";
  }
  return "Not a folder";
}

std::string PrepareIntoFolder(FileSystem& fileSystem, const std::string& folder, bool dryRun, IntoFolder& into) {
  into.path = RootPath(folder, fileSystem.Style());
  if (!fileSystem.IsDirectory(folder)) {
    if (fileSystem.Exists(folder, nullptr)) return "Not a folder";
    if (dryRun) return "No such file or directory (a dry run makes no folder)";
    std::string reason;
    if (!fileSystem.MakeFolder(std::string(WithoutTrailingSeparator(into.path, fileSystem.Style())), reason)) {
      return reason;
    }
  }
  into.resolved = fileSystem.ResolvedPath(into.path);
  return into.resolved.empty() ? "No such file or directory" : std::string();
}

std::optional<std::string> WayToRoot(FileSystem& fileSystem, const IntoFolder& into, const std::string& root) {
  // Both resolved once, links followed, so a line leads from the folder
  // exactly as a player reading it there follows it.
  const std::string resolvedRoot = fileSystem.ResolvedPath(root);
  if (resolvedRoot.empty()) return std::nullopt;
  return RelativeWay(into.resolved, resolvedRoot, fileSystem.Style());
}

void RunAction(FileSystem& fileSystem, const std::vector<std::string>& paths, const BuildSettings& settings,
               BuildObserver* observer, OpenRoots* roots, const IntoFolder* into) {
  FolderBudget budget = kFolderBudgetPerAction;
  OpenRoots own;
  for (const std::string& path : paths) {
    if (!fileSystem.IsDirectory(path)) continue;
    const std::string root = RootPath(path, fileSystem.Style());
    if (into != nullptr) {
      const std::optional<std::string> way = WayToRoot(fileSystem, *into, root);
      if (!way) continue;
      OpenRoots& open = roots != nullptr ? *roots : own;
      const auto [target, first] = open.try_emplace(into->path);
      if (first) target->second = OpenPlaylistTarget(fileSystem, into->path, settings.dryRun);
      BuildPlaylists(fileSystem, PlaylistPlace{&target->second, into->path, *way}, root, budget, settings, observer);
      continue;
    }
    if (roots == nullptr) {
      BuildPlaylists(fileSystem, root, budget, settings, observer);
      continue;
    }
    const auto [open, first] = roots->try_emplace(root);
    if (first) open->second = OpenPlaylistTarget(fileSystem, root, settings.dryRun);
    BuildPlaylists(fileSystem, open->second, root, budget, settings, observer);
  }
}

std::string RunWindowAction(FileSystem& fileSystem, const std::vector<std::string>& paths, std::string_view lineBreak,
                            bool byteOrderMark, BuildObserver* observer) {
  BuildSettings settings;
  settings.nameLengthLimit = kWindowNameLimit;
  settings.stop = &StopRequested();
  settings.byteOrderMark = byteOrderMark;
  LabelLog log(observer);
  RunAction(fileSystem, paths, settings, &log);
  std::string text;
  for (const std::string& label : log.labels()) text.append(label).append(lineBreak);
  return text;
}

std::string ErrorLine(const std::exception& error) {
  const auto* playlistError = dynamic_cast<const PlaylistError*>(&error);
  if (playlistError == nullptr || playlistError->reason().empty()) return error.what();
  return std::string(error.what()) + ": " + playlistError->reason();
}

}  // namespace rivulist
