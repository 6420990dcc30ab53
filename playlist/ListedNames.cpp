#include "playlist/ListedNames.h"

#include <algorithm>
#include <functional>

#include "playlist/LowerUtf8.h"

namespace rivulist {

namespace {

std::uint64_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

bool Holds(const std::vector<std::uint64_t>& sorted, std::uint64_t hash) {
  return std::binary_search(sorted.begin(), sorted.end(), hash);
}

}  // namespace

void ListedNames::Add(std::string_view name, EntryType type) {
  lowered_.push_back(LoweredHash(name));
  if (type == EntryType::File) files_.push_back(Hash(name));
}

void ListedNames::Seal() {
  std::sort(lowered_.begin(), lowered_.end());
  std::sort(files_.begin(), files_.end());
  lowered_.shrink_to_fit();
  files_.shrink_to_fit();
}

NameSeen ListedNames::Look(std::string_view name) const { return Look(name, LoweredHash(name)); }

NameSeen ListedNames::Look(std::string_view name, std::uint64_t loweredHash) const {
  if (!Holds(lowered_, loweredHash)) return NameSeen::Absent;
  return Holds(files_, Hash(name)) ? NameSeen::RegularFile : NameSeen::Unknown;
}

}  // namespace rivulist
