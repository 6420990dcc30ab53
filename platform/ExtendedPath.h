#pragma once

#include <string>
#include <string_view>

namespace rivulist {

// Windows' file functions take a path longer than 259 characters only in
// its extended form, `\\?\D:\…` or `\\?\UNC\server\share\…`, which they pass
// to the file system as it is: absolute, with `\` only and no `.` or `..`.
// These make that form from a path as the user or the walk wrote it. UTF-8
// in and out; pure, so a table tests them.

// True when `path` names the same place whatever the current folder is:
// `D:\…`, `\\server\share\…` or an already extended or device path.
bool IsFullyQualifiedPath(std::string_view path);

// `path` as Windows reads the end of a path it is given: the dots and spaces
// its last name ends in are dropped (`D:\Music\Only.` and `Only ` name
// `Only`), but for a closing `.` or `..`. A path that ends in a separator
// is left as it is, and so are the names before the last: those a walk
// built keep the bytes the listing gave.
std::string_view WithoutTrailingDotsAndSpaces(std::string_view path);

// The extended form of `path`. A relative path (`Music\`, `\Music`, `D:Music`)
// is taken against `currentFolder`, a fully qualified folder that only such
// a path needs. `/` becomes `\`, repeated separators one, and `.` and `..`
// are resolved by the text, as Windows resolves them, and the path's end
// loses its dots and spaces (WithoutTrailingDotsAndSpaces); a trailing
// separator stays. An extended or device path (`\\?\…`, `\\.\…`) is returned as it is.
// A path with a reserved device name in it (`CON`, `nul.txt`, `COM1`) is
// made absolute but not extended, so that Windows still reads it as the
// device it names rather than as a file.
std::string ExtendedPath(std::string_view path, std::string_view currentFolder);

}  // namespace rivulist
