#include "playlist/PlaylistFormat.h"

namespace rivulist {

std::string PlaylistLine(std::string_view folderBelowRoot, std::string_view name, PathStyle style) {
  std::string line;
  const bool looksLikeComment = (folderBelowRoot.empty() ? name : folderBelowRoot).substr(0, 1) == "#";
  line.reserve(2 + folderBelowRoot.size() + name.size());
  if (looksLikeComment) {
    line.push_back('.');
    line.push_back(AddedSeparator(style));
  }
  line.append(folderBelowRoot);
  line.append(name);
  return line;
}

std::string PlaylistBytes(const std::vector<std::string>& lines, bool byteOrderMark) {
  size_t size = byteOrderMark ? kByteOrderMark.size() : 0;
  for (const std::string& line : lines) size += line.size() + kLineEnd.size();
  std::string bytes;
  bytes.reserve(size);
  if (byteOrderMark) bytes.append(kByteOrderMark);
  for (const std::string& line : lines) {
    bytes.append(line);
    bytes.append(kLineEnd);
  }
  return bytes;
}

}  // namespace rivulist
