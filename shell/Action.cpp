#include "shell/Action.h"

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
  return WithTrailingSeparator(path, style);
}

LogList RunAction(FileSystem& fileSystem, const std::vector<std::string>& paths, const BuildSettings& settings,
                  BuildObserver* observer, OpenRoots* roots) {
  LogList log;
  FolderBudget budget = kFolderBudgetPerAction;
  for (const std::string& path : paths) {
    if (!fileSystem.IsDirectory(path)) continue;
    const std::string root = RootPath(path, fileSystem.Style());
    if (roots == nullptr) {
      BuildPlaylists(fileSystem, log, root, root, budget, settings, observer);
      continue;
    }
    const auto [open, first] = roots->try_emplace(root);
    if (first) open->second = OpenPlaylistTarget(fileSystem, root);
    BuildPlaylists(fileSystem, open->second, log, root, root, budget, settings, observer);
  }
  return log;
}

std::string RunWindowAction(FileSystem& fileSystem, const std::vector<std::string>& paths, std::string_view lineBreak,
                            BuildObserver* observer) {
  BuildSettings settings;
  settings.nameLengthLimit = kWindowNameLimit;
  settings.stop = &StopRequested();
  std::string text;
  for (const std::string& label : RunAction(fileSystem, paths, settings, observer))
    text.append(label).append(lineBreak);
  return text;
}

}  // namespace rivulist
