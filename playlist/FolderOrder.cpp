#include "playlist/FolderOrder.h"

#include <string>

#include "playlist/LowerUtf8.h"

namespace rivulist {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Compares two lowered names run by run: negative, zero or positive.
int CompareNatural(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // By value: leading zeros count for nothing, then the longer run is
      // the larger number, then the digits decide.
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      std::size_t endA = i, endB = j;
      while (endA < a.size() && IsDigit(a[endA])) ++endA;
      while (endB < b.size() && IsDigit(b[endB])) ++endB;
      if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
      if (const int c = a.substr(i, endA - i).compare(b.substr(j, endB - j)); c != 0) return c;
      i = endA;
      j = endB;
      continue;
    }
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i == a.size() && j == b.size()) return 0;
  return i == a.size() ? -1 : 1;
}

}  // namespace

bool FolderComesFirst(std::string_view a, std::string_view b) {
  const int order = CompareNatural(LowerUtf8(a), LowerUtf8(b));
  return order != 0 ? order < 0 : a < b;
}

}  // namespace rivulist
