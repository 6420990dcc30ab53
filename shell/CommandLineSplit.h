#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivulist {

// Splits a Windows command line into its arguments, the program's own name
// (the first one) dropped. Characters 1..32 separate arguments outside
// double quotes; a double quote toggles quoting, a doubled one is dropped
// without toggling; a backslash is an ordinary character and never escapes
// a quote, so "C:\My Music\" keeps its trailing backslash.
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);

}  // namespace rivulist
