#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/BuildObserver.h"

namespace rivulist {

// The window's action, from its folder command or a drop: the command line's
// action with the window's name length limit, the platform's choice of
// byte-order mark, and every other option at its default. Returns the text
// the window then shows, each label followed by `lineBreak`; throws as the
// action does.
std::string RunWindowAction(FileSystem& fileSystem, const std::vector<std::string>& paths, std::string_view lineBreak,
                            bool byteOrderMark, BuildObserver* observer = nullptr);

// The line an error of an action is reported with, on the standard error
// and in the dialog alike: the message, then the system's reason if known.
std::string ErrorLine(const std::exception& error);

}  // namespace rivulist
