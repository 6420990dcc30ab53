#include "platform/ExtendedPath.h"

#include <vector>

#include "platform/WindowsDeviceNames.h"

namespace rivulist {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool HasDrive(std::string_view path) { return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':'; }
bool IsUnc(std::string_view path) { return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]); }

// `\\?\…`, `\\.\…` and their `/` spellings: Windows takes these past its
// own path rules, and so do we.
bool IsExtendedOrDevice(std::string_view path) {
  return path.size() >= 4 && IsUnc(path) && (path[2] == '?' || path[2] == '.') && IsSeparator(path[3]);
}

// Splits off the root of a fully qualified path: `D:` or `\\server\share`
// (with `\` only), and what follows it.
struct Rooted {
  std::string root;
  std::string_view rest;
  bool unc = false;
};

Rooted SplitRoot(std::string_view path) {
  Rooted rooted;
  if (HasDrive(path)) {
    rooted.root = path.substr(0, 2);
    rooted.rest = path.substr(2);
    return rooted;
  }
  rooted.unc = true;
  std::size_t at = 2;
  rooted.root = "\\\\";
  for (int part = 0; part < 2 && at < path.size(); ++part) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (part == 1) rooted.root.push_back('\\');
    rooted.root.append(path.substr(at, end - at));
    at = end < path.size() ? end + 1 : end;
  }
  rooted.rest = path.substr(at);
  return rooted;
}

// A current folder the system gave in extended form, back in its plain one.
std::string PlainForm(std::string_view folder) {
  if (folder.size() >= 8 && IsExtendedOrDevice(folder) && folder[2] == '?' &&
      (folder.substr(4, 4) == "UNC\\" || folder.substr(4, 4) == "UNC/")) {
    return "\\\\" + std::string(folder.substr(8));
  }
  if (IsExtendedOrDevice(folder) && folder[2] == '?' && HasDrive(folder.substr(4))) {
    return std::string(folder.substr(4));
  }
  return std::string(folder);
}

std::string Absolute(std::string_view path) {
  const Rooted rooted = SplitRoot(path);
  std::vector<std::string_view> parts;
  std::string_view last;
  std::string_view rest = rooted.rest;
  for (;;) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    last = rest.substr(0, end);
    if (last == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!last.empty() && last != ".") {
      parts.push_back(last);
    }
    if (end == rest.size()) break;
    rest.remove_prefix(end + 1);
  }
  // Windows keeps the separator a folder path ends in, but none after a
  // closing `.` or `..`.
  const bool trailing = last.empty() && !parts.empty();
  const bool device = !parts.empty() && IsWindowsDeviceName(parts.back());
  std::string result;
  if (!device) result = rooted.unc ? "\\\\?\\UNC\\" + rooted.root.substr(2) : "\\\\?\\" + rooted.root;
  if (device) result = rooted.root;
  result.push_back('\\');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result.push_back('\\');
    result.append(parts[i]);
  }
  if (trailing) result.push_back('\\');
  return result;
}

}  // namespace

std::string_view WithoutTrailingDotsAndSpaces(std::string_view path) {
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1]) && !(start == 2 && path[1] == ':')) --start;
  const std::string_view last = path.substr(start);
  if (last == "." || last == "..") return path;
  std::size_t end = path.size();
  while (end > start && (path[end - 1] == '.' || path[end - 1] == ' ')) --end;
  return path.substr(0, end);
}

bool IsFullyQualifiedPath(std::string_view path) {
  return IsUnc(path) || (HasDrive(path) && path.size() > 2 && IsSeparator(path[2]));
}

std::string ExtendedPath(std::string_view path, std::string_view currentFolder) {
  if (path.empty()) return {};
  if (IsExtendedOrDevice(path)) return std::string(path);
  // The extended form takes every name as it is; what the plain form of the
  // path would have dropped, it must drop first.
  path = WithoutTrailingDotsAndSpaces(path);
  if (IsFullyQualifiedPath(path)) return Absolute(path);
  const std::string current = PlainForm(currentFolder);
  // Without a usable current folder there is nothing to resolve against;
  // the system then sees the path as given and says what it makes of it.
  if (!IsFullyQualifiedPath(current)) return std::string(path);
  std::string joined;
  if (HasDrive(path)) {
    // `D:Music` lies in the current folder when that is on drive D.
    const bool sameDrive = HasDrive(current) && AsciiUpper(current[0]) == AsciiUpper(path[0]);
    joined = sameDrive ? current : std::string(path.substr(0, 2));
    joined.push_back('\\');
    joined.append(path.substr(2));
  } else if (IsSeparator(path[0])) {
    // `\Music` lies on the current folder's drive or share.
    joined = SplitRoot(current).root;
    joined.append(path);
  } else {
    joined = current;
    joined.push_back('\\');
    joined.append(path);
  }
  return Absolute(joined);
}

}  // namespace rivulist
