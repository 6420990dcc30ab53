#include "playlist/TrackOrder.h"

#include <algorithm>
#include <cstring>

#include "playlist/LowerUtf8.h"

namespace rivulist {

namespace {

bool IsRunByte(char c) { return c >= '0' && c <= '?'; }

// The padding and the leading run of the name's sort key.
struct KeyPrefix {
  size_t pad;
  size_t run;
};

KeyPrefix PrefixOf(std::string_view name) {
  size_t run = 0;
  while (run < name.size() && IsRunByte(name[run])) ++run;
  return {run < kSortKeyRunWidth ? kSortKeyRunWidth - run : 0, run};
}

}  // namespace

std::string TrackSortKey(std::string_view name) {
  const KeyPrefix prefix = PrefixOf(name);
  std::string key;
  key.reserve(prefix.pad + prefix.run + kSortKeyJoint.size() + name.size());
  key.append(prefix.pad, '0');
  key.append(name.substr(0, prefix.run));
  key.append(kSortKeyJoint);
  key.append(name);
  return key;
}

void AppendLoweredTrackSortKey(std::string_view name, std::string& out) {
  // The padding, the run and the joint are bytes LowerUtf8 leaves alone and
  // no multi-byte character spans, so only the name itself needs lowering.
  const KeyPrefix prefix = PrefixOf(name);
  out.append(prefix.pad, '0');
  out.append(name.substr(0, prefix.run));
  out.append(kSortKeyJoint);
  AppendLowerUtf8(name, out);
}

int CompareLoweredKeys(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  if (common != 0) {
    if (const int c = std::memcmp(a.data(), b.data(), common); c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int CompareTrackKeys(std::string_view a, std::string_view b) {
  return CompareLoweredKeys(LowerUtf8(a), LowerUtf8(b));
}

}  // namespace rivulist
