#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/Replacement.h"

namespace rivulist {

// The names one listing of a folder showed, kept in a few bytes each, so a
// run can tell which of its playlists it need not look for. A false "seen"
// (two names sharing a hash) only costs the look it would have saved; a
// name the listing held is never reported absent.
class ListedNames {
 public:
  void Add(std::string_view name, EntryType type);
  // Once every name is added, and before the first Look.
  void Seal();
  // `loweredHash` is LoweredHash(name), which the caller has worked out
  // already.
  NameSeen Look(std::string_view name, std::uint64_t loweredHash) const;
  NameSeen Look(std::string_view name) const;

 private:
  std::vector<std::uint64_t> lowered_;  // every name, lowered: a folder may ignore case
  std::vector<std::uint64_t> files_;    // regular files, exactly as named
};

}  // namespace rivulist
