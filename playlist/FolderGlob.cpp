#include "playlist/FolderGlob.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <utility>

#include "playlist/PathRules.h"

namespace rivulist {

namespace {

constexpr std::string_view kAnyFolders = "**";

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The bytes of the character at `at`: a whole UTF-8 sequence where one
// starts there, otherwise the byte alone, so a name that is no UTF-8 is
// still matched, byte by byte.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 1;
  if (length == 1 || at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return 1;
  }
  return length;
}

char Folded(char c, bool ignoreAsciiCase) {
  return ignoreAsciiCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One folder name against one part of the pattern. A `*` that did not
// lead to a match is let take one more character, and no earlier `*` need
// ever be taken back: a later one can take whatever it would have.
bool NameMatches(std::string_view pattern, std::string_view name, bool ignoreAsciiCase) {
  std::size_t p = 0, n = 0;
  std::size_t starAt = std::string_view::npos, starTook = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      starTook = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharacterLength(name, n);
    } else if (p < pattern.size() && Folded(pattern[p], ignoreAsciiCase) == Folded(name[n], ignoreAsciiCase)) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      starTook += CharacterLength(name, starTook);
      n = starTook;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The path's folder names, "Artist/Album/" giving "Artist" and "Album".
std::vector<std::string_view> FolderNames(std::string_view below) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start < below.size()) {
    std::size_t end = below.find('/', start);
    if (end == std::string_view::npos) end = below.size();
    if (end > start) names.push_back(below.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

FolderGlob::FolderGlob(std::string_view glob, PathStyle style) : ignoreAsciiCase_(style == PathStyle::Windows) {
  if (!WhyNoFolderGlob(glob, style).empty()) return;
  std::string text(glob);
  if (style == PathStyle::Windows) text = ReplaceAll(std::move(text), "\\", "/");
  while (!text.empty() && text.back() == '/') text.pop_back();
  if (text.empty()) return;
  if (text.find('/') == std::string::npos) parts_.emplace_back(kAnyFolders);
  for (const std::string_view part : FolderNames(text)) {
    // "**/**" asks no more than "**".
    if (part == kAnyFolders && !parts_.empty() && parts_.back() == kAnyFolders) continue;
    parts_.emplace_back(part);
  }
  // "Live/**" is what is inside Live: at least one folder more.
  if (parts_.back() == kAnyFolders) parts_.insert(parts_.end() - 1, "*");
}

bool FolderGlob::Matches(std::string_view below) const {
  const std::vector<std::string_view> names = FolderNames(below);
  if (names.empty() || parts_.empty()) return false;
  // As within a name, with `**` for `*` and a whole name for a character.
  std::size_t p = 0, n = 0;
  std::size_t starAt = std::string::npos, starTook = 0;
  while (n < names.size()) {
    if (p < parts_.size() && parts_[p] == kAnyFolders) {
      starAt = p++;
      starTook = n;
    } else if (p < parts_.size() && NameMatches(parts_[p], names[n], ignoreAsciiCase_)) {
      ++p;
      ++n;
    } else if (starAt != std::string::npos) {
      p = starAt + 1;
      n = ++starTook;
    } else {
      return false;
    }
  }
  while (p < parts_.size() && parts_[p] == kAnyFolders) ++p;
  return p == parts_.size();
}

std::string WhyNoFolderGlob(std::string_view glob, PathStyle style) {
  if (glob.empty()) return "an empty GLOB names no folder";
  const std::string quoted = "the GLOB '" + std::string(glob) + "'";
  const auto separator = [style](char c) { return IsSeparator(c, style); };
  const std::size_t first = std::find_if_not(glob.begin(), glob.end(), separator) - glob.begin();
  if (first == glob.size()) return quoted + " names no folder";
  // A drive means a folder of the system, not one below the root, also
  // where ':' and '\\' are name bytes: no one names a folder "Z:".
  const auto letter = static_cast<unsigned char>(glob[0]);
  const bool drive = glob.size() > 2 && std::isalpha(letter) && letter < 0x80 && glob[1] == ':' &&
                     IsSeparator(glob[2], PathStyle::Windows);
  // "/Podcasts" anchors a name at the root; "/home/me/Music" is a path
  // from the top of the system, a folder given where a GLOB was asked for.
  std::string_view names = glob.substr(first);
  while (separator(names.back())) names.remove_suffix(1);
  const bool rooted = first > 0 && std::any_of(names.begin(), names.end(), separator);
  if (drive || rooted) return quoted + " is an absolute path; give the folder's path below FOLDER";
  return std::string();
}

}  // namespace rivulist
