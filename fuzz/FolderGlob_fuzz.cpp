#include "playlist/FolderGlob.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzInput.h"

// FolderGlob against a plain table of what a GLOB means, written apart from
// it on purpose: every choice of every `*` and `**` is tried (with each
// answer kept, so no input takes long), where FolderGlob tries one and
// never takes an earlier one back. A refused GLOB matches nothing, and the
// root nothing either.
namespace {

using rivulist::PathStyle;

bool Separates(char c, PathStyle style) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

// The bytes `?` and each step of `*` take at `at`: a lead byte and as many
// continuation bytes as it asks for, or else the one byte.
std::size_t Step(std::string_view name, std::size_t at) {
  const unsigned lead = static_cast<unsigned char>(name[at]);
  std::size_t wanted = 0;
  if (lead >= 0xC0 && lead < 0xE0) wanted = 1;
  if (lead >= 0xE0 && lead < 0xF0) wanted = 2;
  if (lead >= 0xF0 && lead < 0xF8) wanted = 3;
  if (wanted == 0 || at + wanted >= name.size()) return 1;
  for (std::size_t i = 1; i <= wanted; ++i) {
    if ((static_cast<unsigned char>(name[at + i]) >> 6) != 2) return 1;
  }
  return wanted + 1;
}

bool SameByte(char a, char b, PathStyle style) {
  if (style != PathStyle::Windows) return a == b;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return lower(a) == lower(b);
}

// One name against one part: known[p][n] is 0 not asked, 1 no, 2 yes.
bool NameMatches(std::string_view part, std::string_view name, PathStyle style) {
  std::vector<std::vector<std::uint8_t>> known(part.size() + 1, std::vector<std::uint8_t>(name.size() + 1));
  const auto match = [&](auto&& self, std::size_t p, std::size_t n) -> bool {
    if (known[p][n] != 0) return known[p][n] == 2;
    bool yes;
    if (p == part.size()) {
      yes = n == name.size();
    } else if (part[p] == '*') {
      yes = self(self, p + 1, n) || (n < name.size() && self(self, p, n + Step(name, n)));
    } else if (part[p] == '?') {
      yes = n < name.size() && self(self, p + 1, n + Step(name, n));
    } else {
      yes = n < name.size() && SameByte(part[p], name[n], style) && self(self, p + 1, n + 1);
    }
    known[p][n] = yes ? 2 : 1;
    return yes;
  };
  return match(match, 0, 0);
}

std::vector<std::string_view> Split(std::string_view text, PathStyle style) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !Separates(text[i], style)) continue;
    if (i > start) parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

// What the GLOB means, as its header says it.
bool Means(std::string_view glob, const std::vector<std::string_view>& names, PathStyle style) {
  std::vector<std::string_view> parts = Split(glob, style);
  std::string_view kept = glob;
  while (!kept.empty() && Separates(kept.back(), style)) kept.remove_suffix(1);
  bool anywhere = true;
  for (const char c : kept) anywhere = anywhere && !Separates(c, style);
  if (anywhere) parts.insert(parts.begin(), "**");
  if (names.empty() || parts.empty()) return false;
  std::vector<std::vector<std::uint8_t>> known(parts.size() + 1, std::vector<std::uint8_t>(names.size() + 1));
  const auto match = [&](auto&& self, std::size_t p, std::size_t n) -> bool {
    if (known[p][n] != 0) return known[p][n] == 2;
    bool yes;
    if (p == parts.size()) {
      yes = n == names.size();
    } else if (parts[p] == "**" && p + 1 == parts.size()) {
      // Last, it is what is inside: one folder or more.
      yes = n < names.size();
    } else if (parts[p] == "**") {
      yes = self(self, p + 1, n) || (n < names.size() && self(self, p, n + 1));
    } else {
      yes = n < names.size() && NameMatches(parts[p], names[n], style) && self(self, p + 1, n + 1);
    }
    known[p][n] = yes ? 2 : 1;
    return yes;
  };
  return match(match, 0, 0);
}

}  // namespace

// The first piece is the GLOB, the others the names of a folder's path
// below the root (a `/` in one is dropped: no name holds it).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rivulist::fuzz::Pieces pieces(data, size);
  const std::string_view glob = pieces.Next();
  std::vector<std::string> owned;
  for (int i = 0; i < 32; ++i) {
    std::string name;
    for (const char c : pieces.Next()) {
      if (c != '/') name.push_back(c);
    }
    if (!name.empty()) owned.push_back(name);
  }
  std::string below;
  std::vector<std::string_view> names;
  for (const std::string& name : owned) below += name + "/";
  for (const std::string& name : owned) names.push_back(name);
  for (const PathStyle style : {PathStyle::Posix, PathStyle::Windows}) {
    const rivulist::FolderGlob folderGlob(glob, style);
    FUZZ_CHECK(!folderGlob.Matches(""));
    const bool refused = !rivulist::WhyNoFolderGlob(glob, style).empty();
    FUZZ_CHECK(folderGlob.Matches(below) == (!refused && Means(glob, names, style)));
  }
  return 0;
}
