#pragma once

namespace rivulist {

// Windows paths separate with `\` or `/` and end a drive with `:`; POSIX
// paths separate with `/` only, so `\` and `:` are ordinary name bytes there.
enum class PathStyle { Windows, Posix };

}  // namespace rivulist
