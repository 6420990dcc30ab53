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

LogList RunAction(FileSystem& fileSystem, const std::vector<std::string>& paths, const BuildSettings& settings,
                  BuildObserver* observer, OpenRoots* roots) {
  LogList log;
  FolderBudget budget = kFolderBudgetPerAction;
  for (const std::string& path : paths) {
    if (!fileSystem.IsDirectory(path)) continue;
    const std::string root = RootPath(path, fileSystem.Style());
    if (roots == nullptr) {
      BuildPlaylists(fileSystem, log, root, budget, settings, observer);
      continue;
    }
    const auto [open, first] = roots->try_emplace(root);
    if (first) open->second = OpenPlaylistTarget(fileSystem, root);
    BuildPlaylists(fileSystem, open->second, log, root, budget, settings, observer);
  }
  return log;
}

std::string RunWindowAction(FileSystem& fileSystem, const std::vector<std::string>& paths, std::string_view lineBreak,
                            bool byteOrderMark, BuildObserver* observer) {
  BuildSettings settings;
  settings.nameLengthLimit = kWindowNameLimit;
  settings.stop = &StopRequested();
  settings.byteOrderMark = byteOrderMark;
  std::string text;
  for (const std::string& label : RunAction(fileSystem, paths, settings, observer))
    text.append(label).append(lineBreak);
  return text;
}

std::string ErrorLine(const std::exception& error) {
  const auto* playlistError = dynamic_cast<const PlaylistError*>(&error);
  if (playlistError == nullptr || playlistError->reason().empty()) return error.what();
  return std::string(error.what()) + ": " + playlistError->reason();
}

}  // namespace rivulist
