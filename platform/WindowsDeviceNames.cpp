#include "platform/WindowsDeviceNames.h"

#include <string>

namespace rivulist {

bool IsWindowsDeviceName(std::string_view name) {
  // Windows looks only at what comes before the first dot (or a stream's
  // colon), less its trailing spaces: "CON .m3u8" and "con.x.y" are CON.
  std::string_view stem = name.substr(0, name.find_first_of(".:"));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string lowered(stem);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lowered == "con" || lowered == "prn" || lowered == "aux" || lowered == "nul") return true;
  if (lowered.size() < 4 || (lowered.compare(0, 3, "com") != 0 && lowered.compare(0, 3, "lpt") != 0)) return false;
  const std::string_view digit = std::string_view(lowered).substr(3);
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  // The superscripts in UTF-8.
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace rivulist
