#include "shell/Action.h"

#include "playlist/PathRules.h"

namespace rivulist {

LogList RunAction(FileSystem& fileSystem, const std::vector<std::string>& paths, const BuildSettings& settings,
                  BuildObserver* observer) {
  LogList log;
  FolderBudget budget = kFolderBudgetPerAction;
  for (const std::string& path : paths) {
    if (!fileSystem.IsDirectory(path)) continue;
    // The one place a folder the user names gets its trailing separator.
    const std::string root = WithTrailingSeparator(path, fileSystem.Style());
    BuildPlaylists(fileSystem, log, root, root, budget, settings, observer);
  }
  return log;
}

std::string RunWindowAction(FileSystem& fileSystem, const std::vector<std::string>& paths,
                            std::string_view lineBreak, BuildObserver* observer) {
  BuildSettings settings;
  settings.nameLengthLimit = kWindowNameLimit;
  std::string text;
  for (const std::string& label : RunAction(fileSystem, paths, settings, observer)) text.append(label).append(lineBreak);
  return text;
}

}  // namespace rivulist
