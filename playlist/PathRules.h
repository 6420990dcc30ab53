#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/PathStyle.h"

namespace rivulist {

// The separator the program adds to paths, writes into playlist lines and
// flattens in playlist names.
char AddedSeparator(PathStyle style);
bool IsSeparator(char c, PathStyle style);

// The path unchanged when it already ends in a separator, otherwise with one
// added separator. An empty path gives the separator alone.
std::string WithTrailingSeparator(std::string_view path, PathStyle style);

// The path without its last byte when that byte is a separator; at most one
// byte is removed.
std::string_view WithoutTrailingSeparator(std::string_view path, PathStyle style);

// The bytes after the last separator (or drive colon, in Windows style);
// empty when the path ends in one.
std::string_view LastNamePart(std::string_view path, PathStyle style);

// The extension with its dot, or empty. A name whose only dot is its first
// byte (".mp3", "Album/.hidden") has no extension.
std::string_view ExtensionPart(std::string_view name, PathStyle style);

// Lowers `A`..`Z` only; every other byte, multi-byte characters included, is
// left as it is.
std::string AsciiLower(std::string_view text);

// The bytes of `path` after `root`; `path` must begin with `root`.
std::string_view StripRoot(std::string_view root, std::string_view path);

// True when a playlist line leads below the root it is read from, whether
// it is read with `/` alone or with `\` as well as the separator (the two
// programs' layouts, on a tree they may share): not empty, no leading
// separator (so no UNC path either), no drive ("C:"), and no empty, "." or
// ".." part. The one "." allowed is the leading "./" (or ".\") that the
// builder writes before a name beginning with '#'.
bool StaysBelowRootInEitherLayout(std::string_view path);

// The way from the folder `from` to the folder `to`, both absolute and
// resolved, in the core's form: up to the nearest folder they share ("../"
// for each step), then down ("../Music/"); empty when they are one folder.
// None where no relative path leads from one to the other: another drive or
// share on Windows. Windows compares names without regard to ASCII case.
std::optional<std::string> RelativeWay(std::string_view from, std::string_view to, PathStyle style);

// A folder's full path, absolute and resolved, in the core's form with its
// trailing '/': "/home/u/Music/", "D:/Music/", "//server/share/Music/"
// (Windows' "\\?\" long form taken off, for the players that read it).
std::string FullPathInCoreForm(std::string_view path, PathStyle style);

// The root a folder the user names becomes: the path with one trailing
// separator, however many it was given with.
std::string RootPath(std::string_view path, PathStyle style);

// Every occurrence of `pattern` replaced by `replacement`, which must not
// contain the pattern.
std::string ReplaceAll(std::string text, std::string_view pattern, std::string_view replacement);

// The folder above `below`, a path below the root in the core's form
// ("A/B/" gives "A/", "A/" the root's ""; the root's own is "").
std::string_view FolderAbove(std::string_view below);

}  // namespace rivulist
