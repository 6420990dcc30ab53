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

std::string RunWindowAction(FileSystem& fileSystem, const std::vector<std::string>& paths,
                            std::string_view lineBreak) {
  BuildSettings settings;
  settings.nameLengthLimit = kWindowNameLimit;
  std::string text;
  for (const std::string& label : RunAction(fileSystem, paths, settings)) text.append(label).append(lineBreak);
  return text;
}

}  // namespace rivulist
