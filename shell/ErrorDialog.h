#pragma once

#include <string>
#include <string_view>

namespace rivulist {

// The text of the dialog that reports an error of an action: the message
// with a full stop, an empty line, then what OK and Cancel do. `lineBreak` is
// the platform's ("\n", or "\r\n" on Windows).
std::string ErrorDialogText(std::string_view message, std::string_view lineBreak);

// The dialog's title: the program file's name without folder or extension.
std::string ErrorDialogTitle(std::string_view programPath);

// The exit status when the user ends the program from the error dialog.
inline constexpr int kExitAfterError = 1;

}  // namespace rivulist
