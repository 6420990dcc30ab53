#include "playlist/TrackOrder.h"

#include <algorithm>
#include <cstring>

#include "playlist/LowerUtf8.h"

namespace rivulist {

namespace {

bool IsRunByte(char c) { return c >= '0' && c <= '?'; }

}  // namespace

std::string TrackSortKey(std::string_view name) {
  size_t run = 0;
  while (run < name.size() && IsRunByte(name[run])) ++run;
  const size_t pad = run < kSortKeyRunWidth ? kSortKeyRunWidth - run : 0;
  std::string key;
  key.reserve(pad + run + kSortKeyJoint.size() + name.size());
  key.append(pad, '0');
  key.append(name.substr(0, run));
  key.append(kSortKeyJoint);
  key.append(name);
  return key;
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
