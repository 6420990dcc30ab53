#include "playlist/PathRules.h"

#include <cassert>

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

}  // namespace rivulist
