#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/PathStyle.h"

namespace rivulist {

// A folder the user leaves out of a walk, named by a pattern over its path
// below the root, read as .gitignore and fd's --exclude read theirs, so a
// pattern means here what it means there:
//   - `*` matches any bytes within one folder name, `?` one character (one
//     byte where the name is not UTF-8), and every other byte itself;
//   - a part that is `**` alone matches any number of folders: a leading
//     `**/` also none, a trailing `/**` one or more (what is inside, not the
//     folder itself);
//   - a pattern without `/` but at its end matches a folder's name at any
//     depth; one with a `/` elsewhere matches the whole path below the root,
//     and a leading `/` before a single name (`/Podcasts`) anchors it there
//     too;
//   - a trailing `/` is allowed, as every path matched is a folder's.
// Bytes are compared as they are, with no escapes and no Unicode folding:
// in Windows style, ASCII letters match either case and `\` separates too,
// as they do in that system's names.
class FolderGlob {
 public:
  // `glob` should be one WhyNoFolderGlob accepts; any other matches nothing.
  FolderGlob(std::string_view glob, PathStyle style);

  // True when the folder whose path below the root is `below`, in the
  // core's form ("Artist/Album/", `/` after every folder), matches. The
  // root itself ("") never does: the user named it.
  bool Matches(std::string_view below) const;

 private:
  // The pattern's parts between separators; `**` is a part of its own.
  std::vector<std::string> parts_;
  bool ignoreAsciiCase_;
};

// Why `glob` names no folder, or empty when it is a pattern FolderGlob
// takes in `style`: it must hold something besides separators (in POSIX
// style `\` is a name byte like any other), and must not be an absolute
// path, which names no folder below the root: one that starts with a drive
// (`Z:\Music`, `Z:/Music`, on either system) or with a separator and has
// another after its first name (`/home/me/Music`, `\\server\share`). A
// leading separator before a single name anchors it and is kept.
std::string WhyNoFolderGlob(std::string_view glob, PathStyle style);

}  // namespace rivulist
