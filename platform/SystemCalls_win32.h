#pragma once

#include <string>

namespace rivulist {

// What every call into Windows from the OS layer shares: the form a path
// is handed over in, and the words an error is reported in. Kept out of
// the headers of the interfaces, so no caller sees the system's types.

// The extended UTF-16 form of `path` (ExtendedPath), a relative path taken
// against the current folder: in that form it may be as long as the file
// system allows, where the plain form stops at 259 characters. What the
// user sees keeps the path as written.
std::wstring SystemPath(const std::string& path);

// The system's words for `error` (a GetLastError code), as one line
// without its full stop.
std::string ErrorText(unsigned long error);

}  // namespace rivulist
