/*
 * Cuts a UTF-16 command line into arguments in one pass, carrying the quoting state only within an
 * argument, so an unclosed quote runs to the end of the line.
 */
#include "shell/CommandLineSplit.h"

namespace rivulist {

namespace {

bool IsBlank(char16_t c) { return c >= 1 && c <= 32; }

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine) {
  std::vector<std::u16string> arguments;
  bool programName = true;
  std::size_t i = 0;
  const std::size_t end = commandLine.size();
  for (;;) {
    while (i < end && IsBlank(commandLine[i])) ++i;
    if (i == end) break;
    std::u16string argument;
    bool quoted = false;
    while (i < end && (quoted || !IsBlank(commandLine[i]))) {
      const char16_t c = commandLine[i];
      if (c != u'"') {
        argument.push_back(c);
        ++i;
      } else if (i + 1 < end && commandLine[i + 1] == u'"') {
        // An argument of nothing but a doubled quote is still added, as an empty string.
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
    }
    if (!programName) arguments.push_back(std::move(argument));
    programName = false;
  }
  return arguments;
}

}  // namespace rivulist
