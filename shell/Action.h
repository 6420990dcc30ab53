#pragma once

#include <map>
#include <optional>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/Builder.h"

namespace rivulist {

// The root a folder the user names becomes: the path with one trailing
// separator, however many it was given with.
std::string RootPath(std::string_view path, PathStyle style);

// The roots of one action as it opened them, by root path.
using OpenRoots = std::map<std::string, PlaylistTarget>;

// Why a path the user names is no folder to build, in the system's words
// ("No such file or directory", "Not a folder"); empty when it is a folder.
// A link that leads nowhere names nothing.
std::string WhyNoFolder(FileSystem& fileSystem, const std::string& path);

// The folder every playlist of an action goes into instead of its root: its
// path as the user gave it, with a trailing separator, and resolved.
struct IntoFolder {
  std::string path;
  std::string resolved;
};

// Makes `folder` ready to take playlists, making it when it is missing (its
// parent must exist; a dry run makes nothing). Returns why it cannot, in
// the system's words ("Not a folder"), or empty.
std::string PrepareIntoFolder(FileSystem& fileSystem, const std::string& folder, bool dryRun, IntoFolder& into);

// The way from `into` to `root` in the core's form ("../Music/"), or none
// where no relative path leads there (another drive or share).
std::optional<std::string> WayToRoot(FileSystem& fileSystem, const IntoFolder& into, const std::string& root);

// One user action: every path that is an existing folder becomes a root
// whose tree gets its playlists, all under one log list and one folder
// budget. Paths that are not folders are passed over. Throws PlaylistError,
// leaving later paths undone.
// `observer`, if given, hears of the whole action's progress. `roots`, if
// given, receives each root as it was opened for writing, once however
// often it is named, for what follows the action; otherwise each root is
// closed once its tree is done. With `into`, every playlist goes there
// instead, opened once for the whole action (and kept in `roots` under its
// path), each root's lines leading from it to the root; a root no relative
// path leads to is passed over.
void RunAction(FileSystem& fileSystem, const std::vector<std::string>& paths, const BuildSettings& settings,
               BuildObserver* observer = nullptr, OpenRoots* roots = nullptr, const IntoFolder* into = nullptr);

// The window's action, from its folder command or a drop: RunAction with the
// window's name length limit and the platform's choice of byte-order mark.
// Returns the text the window then shows, each label followed by
// `lineBreak`; throws as RunAction does.
std::string RunWindowAction(FileSystem& fileSystem, const std::vector<std::string>& paths, std::string_view lineBreak,
                            bool byteOrderMark, BuildObserver* observer = nullptr);

// The line an error of an action is reported with, on the standard error
// and in the dialog alike: the message, then the system's reason if known.
std::string ErrorLine(const std::exception& error);

}  // namespace rivulist
