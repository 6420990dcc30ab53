#include "platform/MountInfo.h"

#include <charconv>
#include <vector>

namespace rivulist {

namespace {

// The kernel writes space, tab, newline and backslash in names as a
// backslash and three octal digits.
std::string Unescaped(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
    if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      text.push_back(
          static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
      i += 3;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    if (line[start] == ' ') {
      ++start;
      continue;
    }
    const std::size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    start = end;
  }
  return fields;
}

bool ParseNumber(std::string_view text, unsigned& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

bool ParseMountInfoLine(std::string_view line, MountInfoLine& mount) {
  // ID, parent ID, major:minor, root, mount point, options, optional
  // fields ending in "-", type, source, the file system's own options.
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.size() < 9) return false;
  const std::string_view device = fields[2];
  const std::size_t colon = device.find(':');
  if (colon == std::string_view::npos || !ParseNumber(device.substr(0, colon), mount.deviceMajor) ||
      !ParseNumber(device.substr(colon + 1), mount.deviceMinor)) {
    return false;
  }
  std::size_t dash = 6;
  while (dash < fields.size() && fields[dash] != "-") ++dash;
  if (dash + 2 >= fields.size()) return false;
  mount.mountPoint = Unescaped(fields[4]);
  mount.type = Unescaped(fields[dash + 1]);
  mount.source = Unescaped(fields[dash + 2]);
  return true;
}

bool FuseMountIsOnADisk(std::string_view mountInfo, unsigned deviceMajor, unsigned deviceMinor,
                        const std::function<bool(const std::string& path)>& isBlockDevice) {
  // The last line of the device is the mount on top; a mount bound in
  // elsewhere shows the same file system again.
  MountInfoLine found;
  bool any = false;
  while (!mountInfo.empty()) {
    const std::size_t end = std::min(mountInfo.find('\n'), mountInfo.size());
    MountInfoLine mount;
    if (ParseMountInfoLine(mountInfo.substr(0, end), mount) && mount.deviceMajor == deviceMajor &&
        mount.deviceMinor == deviceMinor) {
      found = std::move(mount);
      any = true;
    }
    mountInfo.remove_prefix(std::min(end + 1, mountInfo.size()));
  }
  if (!any) return false;
  return found.type == "fuseblk" || (found.source.starts_with('/') && isBlockDevice(found.source));
}

}  // namespace rivulist
