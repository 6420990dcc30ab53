#include "playlist/PathRules.h"

#include <cassert>
#include <vector>

#include "platform/ExtendedPath.h"

namespace rivulist {

char AddedSeparator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

bool IsSeparator(char c, PathStyle style) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

namespace {

// A drive colon ends a name part like a separator does, but is never added
// or removed.
bool EndsNamePart(char c, PathStyle style) {
  return IsSeparator(c, style) || (style == PathStyle::Windows && c == ':');
}

}  // namespace

std::string WithTrailingSeparator(std::string_view path, PathStyle style) {
  std::string result(path);
  if (result.empty() || !IsSeparator(result.back(), style)) result.push_back(AddedSeparator(style));
  return result;
}

std::string_view WithoutTrailingSeparator(std::string_view path, PathStyle style) {
  if (!path.empty() && IsSeparator(path.back(), style)) path.remove_suffix(1);
  return path;
}

std::string_view LastNamePart(std::string_view path, PathStyle style) {
  for (size_t i = path.size(); i > 0; --i) {
    if (EndsNamePart(path[i - 1], style)) return path.substr(i);
  }
  return path;
}

std::string_view ExtensionPart(std::string_view name, PathStyle style) {
  for (size_t i = name.size(); i > 0; --i) {
    const char c = name[i - 1];
    if (c == '.') {
      const size_t dot = i - 1;
      if (dot == 0 || IsSeparator(name[dot - 1], style)) return {};
      return name.substr(dot);
    }
    if (EndsNamePart(c, style)) return {};
  }
  return {};
}

bool StaysBelowRootInEitherLayout(std::string_view path) {
  const auto separator = [](char c) { return c == '/' || c == '\\'; };
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.empty() || separator(path.front())) return false;
  if (path.size() >= 2 && letter(path[0]) && path[1] == ':') return false;
  if (path.size() >= 3 && path[0] == '.' && separator(path[1]) && path[2] == '#') path.remove_prefix(2);
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !separator(path[i])) continue;
    const std::string_view part = path.substr(begin, i - begin);
    if (part.empty() || part == "." || part == "..") return false;
    begin = i + 1;
  }
  return true;
}

std::string AsciiLower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string_view StripRoot(std::string_view root, std::string_view path) {
  assert(path.substr(0, root.size()) == root);
  return path.size() > root.size() ? path.substr(root.size()) : std::string_view{};
}

namespace {

// A path's folder names, its first part being what it starts from: "/" on
// POSIX, the drive ("d:") or share ("\\server\share") on Windows, lowered
// there so parts compare as the system compares them.
std::vector<std::string> PathParts(std::string_view path, PathStyle style) {
  if (style == PathStyle::Windows && path.starts_with("\\\\?\\UNC\\")) {
    path.remove_prefix(8);
    return PathParts("\\\\" + std::string(path), style);
  }
  if (style == PathStyle::Windows && path.starts_with("\\\\?\\")) path.remove_prefix(4);
  std::vector<std::string> parts;
  std::size_t begin = 0;
  if (style == PathStyle::Posix) {
    parts.emplace_back("/");
  } else if (path.size() >= 2 && IsSeparator(path[0], style) && IsSeparator(path[1], style)) {
    // \\server\share: the two names together are where the path starts.
    std::size_t end = 2;
    for (int names = 0; names < 2 && end <= path.size(); ++names) {
      while (end < path.size() && !IsSeparator(path[end], style)) ++end;
      if (names == 0) ++end;
    }
    end = end > path.size() ? path.size() : end;
    parts.push_back(AsciiLower(path.substr(0, end)));
    for (char& c : parts.back()) c = c == '/' ? '\\' : c;
    begin = end;
  } else {
    const std::size_t colon = path.find(':');
    if (colon == std::string_view::npos) return {};
    parts.push_back(AsciiLower(path.substr(0, colon + 1)));
    begin = colon + 1;
  }
  for (std::size_t i = begin; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i], style)) continue;
    const std::string_view part = path.substr(begin, i - begin);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    begin = i + 1;
  }
  return parts;
}

bool SameName(std::string_view a, std::string_view b, PathStyle style) {
  return style == PathStyle::Windows ? AsciiLower(a) == AsciiLower(b) : a == b;
}

}  // namespace

std::optional<std::string> RelativeWay(std::string_view from, std::string_view to, PathStyle style) {
  const std::vector<std::string> fromParts = PathParts(from, style);
  const std::vector<std::string> toParts = PathParts(to, style);
  if (fromParts.empty() || toParts.empty() || fromParts[0] != toParts[0]) return std::nullopt;
  std::size_t shared = 1;
  while (shared < fromParts.size() && shared < toParts.size() && SameName(fromParts[shared], toParts[shared], style)) {
    ++shared;
  }
  std::string way;
  for (std::size_t i = shared; i < fromParts.size(); ++i) way.append("../");
  for (std::size_t i = shared; i < toParts.size(); ++i) way.append(toParts[i]).push_back('/');
  return way;
}

std::string FullPathInCoreForm(std::string_view path, PathStyle style) {
  std::string full;
  if (style == PathStyle::Windows) {
    if (path.starts_with("\\\\?\\UNC\\")) {
      full = "//";
      path.remove_prefix(8);
    } else if (path.starts_with("\\\\?\\")) {
      path.remove_prefix(4);
    }
    for (const char c : path) full.push_back(c == '\\' ? '/' : c);
  } else {
    full = path;
  }
  if (!full.ends_with('/')) full.push_back('/');
  return full;
}

std::string RootPath(std::string_view path, PathStyle style) {
  // The one place a folder the user names gets its trailing separator.
  // Extra ones ("Music//") would leave an empty last name part, and the
  // root's playlist would be named ".m3u8"; a bare "/" or "D:\" keeps its
  // one.
  while (path.size() >= 2 && IsSeparator(path[path.size() - 2], style) && IsSeparator(path.back(), style)) {
    path = WithoutTrailingSeparator(path, style);
  }
  // Windows opens `Only` for a typed `Only.` or `Only `; the folders below
  // are joined to the name it opened.
  if (style == PathStyle::Windows) path = WithoutTrailingDotsAndSpaces(path);
  return WithTrailingSeparator(path, style);
}

std::string ReplaceAll(std::string text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty()) return text;
  // A new occurrence can only start where the last replacement could have
  // completed one, so searching from there equals searching from the start.
  for (size_t at = text.find(pattern); at != std::string::npos;
       at = text.find(pattern, at >= pattern.size() - 1 ? at - (pattern.size() - 1) : 0)) {
    text.replace(at, pattern.size(), replacement);
  }
  return text;
}

std::string_view FolderAbove(std::string_view below) {
  if (below.empty()) return below;
  const std::size_t slash = below.substr(0, below.size() - 1).rfind('/');
  return slash == std::string_view::npos ? std::string_view() : below.substr(0, slash + 1);
}

}  // namespace rivulist
