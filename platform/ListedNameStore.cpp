#include <algorithm>
#include <cstring>

#include "platform/FileSystem.h"

namespace rivulist {

namespace {

// A block fits a whole album's names: a folder of a music library is
// listed in one block, and a large one takes a few.
constexpr std::size_t kSmallestBlock = 1024;

}  // namespace

void ListedNameStore::Reserve(std::size_t bytes) {
  if (bytes <= left_) return;
  const std::size_t size = std::max(bytes, kSmallestBlock);
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
  next_ = blocks_.back().get();
  left_ = size;
}

std::string_view ListedNameStore::Keep(std::string_view name) {
  if (name.empty()) return {};
  Reserve(name.size());
  char* const kept = next_;
  std::memcpy(kept, name.data(), name.size());
  next_ += name.size();
  left_ -= name.size();
  return {kept, name.size()};
}

void ListedNameStore::Clear() {
  blocks_.clear();
  next_ = nullptr;
  left_ = 0;
}

}  // namespace rivulist
