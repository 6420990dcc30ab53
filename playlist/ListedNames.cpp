#include "playlist/ListedNames.h"

#include <algorithm>
#include <bit>
#include <functional>

#include "playlist/LowerUtf8.h"

namespace rivulist {

namespace {

std::uint64_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

}  // namespace

void ListedNames::Add(std::string_view name, EntryType type) {
  lowered_.hashes.push_back(LoweredHash(name));
  if (type == EntryType::File) files_.hashes.push_back(Hash(name));
}

void ListedNames::Seal() {
  lowered_.Seal();
  files_.Seal();
}

void ListedNames::Filed::Seal() {
  // About four hashes for each first bits, moved into place where they
  // are: memory a run touches for the first time costs it more than the
  // few more hashes a look reads.
  const std::size_t count = hashes.size();
  bits = count < 8 ? 0 : std::min<unsigned>(std::bit_width(count - 1) - 2, 24);
  starts.assign((std::size_t{1} << bits) + 1, 0);
  for (const std::uint64_t hash : hashes) ++starts[Bucket(hash) + 1];
  for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  // Each hash is swapped into the next free place of its own first bits
  // until the place being filled holds one that belongs there.
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
    while (next[b] < starts[b + 1]) {
      const std::size_t to = Bucket(hashes[next[b]]);
      if (to == b) {
        ++next[b];
      } else {
        std::swap(hashes[next[b]], hashes[next[to]++]);
      }
    }
  }
}

bool ListedNames::Filed::Holds(std::uint64_t hash) const {
  if (hashes.empty()) return false;
  const std::size_t b = Bucket(hash);
  for (std::uint32_t i = starts[b]; i < starts[b + 1]; ++i) {
    if (hashes[i] == hash) return true;
  }
  return false;
}

NameSeen ListedNames::Look(std::string_view name) const { return Look(name, LoweredHash(name)); }

NameSeen ListedNames::Look(std::string_view name, std::uint64_t loweredHash) const {
  if (!lowered_.Holds(loweredHash)) return NameSeen::Absent;
  return files_.Holds(Hash(name)) ? NameSeen::RegularFile : NameSeen::Unknown;
}

}  // namespace rivulist
