/*
 * Copies the raw command line into a u16string for SplitCommandLine, and each piece back into a
 * wstring for Utf8FromWide; both copies keep every unit because wchar_t is 16 bits on Windows.
 */
#include "shell/win32/CommandLineArguments.h"

#include <windows.h>

#include <cwchar>

#include "platform/WideText.h"
#include "shell/CommandLineSplit.h"

namespace rivulist {

std::vector<std::string> CommandLineArguments() {
  const wchar_t* line = ::GetCommandLineW();
  const std::u16string wide(line, line + std::wcslen(line));
  std::vector<std::string> arguments;
  for (const std::u16string& argument : SplitCommandLine(wide)) {
    arguments.push_back(Utf8FromWide(std::wstring(argument.begin(), argument.end())));
  }
  return arguments;
}

}  // namespace rivulist
