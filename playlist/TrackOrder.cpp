/*
 * Orders tracks by the name's leading run first, so 2.mp3 comes before 10.mp3, then by the lowered
 * name, then by raw bytes. TrackComesFirst does it on full lowered keys; TrackKeyHead and
 * TrackComesFirstByHead do it without building any. The two ways have to agree, so the padding and
 * the run's bytes must stay the same in both.
 */
#include "playlist/TrackOrder.h"

#include <algorithm>
#include <cstring>

#include "playlist/LowerUtf8.h"

namespace rivulist {

namespace {

bool IsRunByte(char c) { return c >= '0' && c <= '?'; }

// Appends the name's leading run padded to its width, then the joint.
void AppendKeyPrefix(std::string_view name, std::string& out) {
  size_t run = 0;
  while (run < name.size() && IsRunByte(name[run])) ++run;
  if (run < kSortKeyRunWidth) out.append(kSortKeyRunWidth - run, '0');
  out.append(name.substr(0, run));
  out.append(kSortKeyJoint);
}

}  // namespace

std::string TrackSortKey(std::string_view name) {
  std::string key;
  // The run can be the whole name, so the name's bytes occur at most twice.
  key.reserve(kSortKeyRunWidth + kSortKeyJoint.size() + 2 * name.size());
  AppendKeyPrefix(name, key);
  key.append(name);
  return key;
}

void AppendLoweredTrackSortKey(std::string_view name, std::string& out) {
  // The padding, the run and the joint are bytes LowerUtf8 leaves alone and
  // no multi-byte character spans, so only the name itself needs lowering.
  AppendKeyPrefix(name, out);
  AppendLowerUtf8(name, out);
}

int CompareLoweredKeys(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  // An empty view may hold a null pointer, which memcmp may not be given even for no bytes.
  if (common != 0) {
    if (const int c = std::memcmp(a.data(), b.data(), common); c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool TrackComesFirst(std::string_view loweredKeyA, std::string_view nameA, std::string_view loweredKeyB,
                     std::string_view nameB) {
  const int order = CompareLoweredKeys(loweredKeyA, loweredKeyB);
  return order != 0 ? order < 0 : nameA < nameB;
}

bool TrackKeyHead(std::string_view name, std::uint64_t& head) {
  static_assert(kSortKeyRunWidth < sizeof(std::uint64_t), "a padded run fits one number");
  size_t run = 0;
  while (run < name.size() && IsRunByte(name[run])) ++run;
  if (run > kSortKeyRunWidth) return false;
  const size_t pad = kSortKeyRunWidth - run;
  head = 0;
  for (size_t i = 0; i < kSortKeyRunWidth; ++i) {
    // The first byte ends up highest, so the numbers compare as the padded bytes do: a run of 7
    // gives 0x303030303037, below 0x303030303130 for 10.
    head = head << 8 | static_cast<unsigned char>(i < pad ? '0' : name[i - pad]);
  }
  return true;
}

bool TrackComesFirstByHead(std::uint64_t headA, std::string_view nameA, std::uint64_t headB, std::string_view nameB) {
  // Heads can tie on different runs: 07 and 7 both pad to 000007, and then the names decide.
  if (headA != headB) return headA < headB;
  const int order = CompareLowerUtf8(nameA, nameB);
  return order != 0 ? order < 0 : nameA < nameB;
}

int CompareTrackKeys(std::string_view a, std::string_view b) { return CompareLoweredKeys(LowerUtf8(a), LowerUtf8(b)); }

}  // namespace rivulist
