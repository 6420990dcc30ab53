/*
 * Builds the wording of the error dialog as plain strings, apart from any window code.
 */
#include "shell/ErrorDialog.h"

namespace rivulist {

std::string ErrorDialogText(std::string_view message, std::string_view lineBreak) {
  std::string text(message);
  // An empty message has no last character to look at and becomes a lone ".".
  if (text.empty() || text.back() != '.') text.push_back('.');
  text.append(lineBreak).append(lineBreak);
  text.append("Press OK to ignore and risk data corruption.");
  text.append(lineBreak);
  text.append("Press Cancel to kill the program.");
  return text;
}

std::string ErrorDialogTitle(std::string_view programPath) {
  const std::size_t slash = programPath.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot in first place is part of the name: ".tool" stays whole, while "rivulist.exe" becomes
  // "rivulist".
  if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
  return std::string(name);
}

}  // namespace rivulist
