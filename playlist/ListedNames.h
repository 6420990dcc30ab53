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
  // Hashes filed by their first bits, so sealing is a count and a pass
  // over them: sorting the hashes of a root's 50,000 playlists took a
  // fifth as long as the root's listing, and every worker waits for both.
  struct Filed {
    std::vector<std::uint64_t> hashes;  // as added; once sealed, by their first bits
    std::vector<std::uint32_t> starts;  // once sealed: where the hashes of each first bits begin
    unsigned bits = 0;
    void Seal();
    bool Holds(std::uint64_t hash) const;
    std::size_t Bucket(std::uint64_t hash) const { return bits == 0 ? 0 : hash >> (64 - bits); }
  };
  Filed lowered_;  // every name, lowered: a folder may ignore case
  Filed files_;    // regular files, exactly as named
};

}  // namespace rivulist
