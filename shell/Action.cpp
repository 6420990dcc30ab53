/*
 * Runs the playlist action synchronously for a window and turns the labels logged into one text,
 * and words an exception as a line.
 */
#include "shell/Action.h"

#include "platform/StopRequests.h"
#include "playlist/Publisher.h"
#include "playlist/Run.h"

namespace rivulist {

std::string RunWindowAction(FileSystem& fileSystem, const std::vector<std::string>& paths, std::string_view lineBreak,
                            bool byteOrderMark, BuildObserver* observer) {
  RunOptions options;
  options.settings.nameLengthLimit = kWindowNameLimit;
  // The address is passed, not the value, so a request arriving mid-run can still be seen.
  options.settings.stop = &StopRequested();
  options.settings.byteOrderMark = byteOrderMark;
  LabelLog log(observer);
  RunAction(fileSystem, paths, options, &log);
  std::string text;
  for (const std::string& label : log.labels()) text.append(label).append(lineBreak);
  return text;
}

std::string ErrorLine(const std::exception& error) {
  // The pointer cast yields null for other exception types, which then fall back to what().
  const auto* playlistError = dynamic_cast<const PlaylistError*>(&error);
  return playlistError == nullptr ? std::string(error.what()) : playlistError->Line();
}

}  // namespace rivulist
