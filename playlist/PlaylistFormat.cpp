#include "playlist/PlaylistFormat.h"

namespace rivulist {

namespace {

void AppendLine(std::string& out, std::string_view folderBelowRoot, std::string_view name, PathStyle style) {
  const bool looksLikeComment = (folderBelowRoot.empty() ? name : folderBelowRoot).substr(0, 1) == "#";
  if (looksLikeComment) {
    out.push_back('.');
    out.push_back(AddedSeparator(style));
  }
  out.append(folderBelowRoot);
  out.append(name);
}

}  // namespace

std::string PlaylistLine(std::string_view folderBelowRoot, std::string_view name, PathStyle style) {
  std::string line;
  line.reserve(2 + folderBelowRoot.size() + name.size());
  AppendLine(line, folderBelowRoot, name, style);
  return line;
}

void AppendPlaylistLine(std::string& bytes, std::string_view folderBelowRoot, std::string_view name,
                        PathStyle style) {
  AppendLine(bytes, folderBelowRoot, name, style);
  bytes.append(kLineEnd);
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
