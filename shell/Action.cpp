#include "shell/Action.h"

#include "playlist/PathRules.h"

namespace rivulist {

LogList RunAction(FileSystem& fileSystem, const std::vector<std::string>& paths, const BuildSettings& settings) {
  LogList log;
  FolderBudget budget = kFolderBudgetPerAction;
  for (const std::string& path : paths) {
    if (!fileSystem.IsDirectory(path)) continue;
    const std::string root = WithTrailingSeparator(path, fileSystem.Style());
    BuildPlaylists(fileSystem, log, root, root, budget, settings);
  }
  return log;
}

}  // namespace rivulist
