#include "playlist/PlaylistFormat.h"

namespace rivulist {

void BeginPlaylist(std::string& bytes, bool byteOrderMark) {
  bytes.clear();
  if (byteOrderMark) bytes.append(kByteOrderMark);
}

void AppendPlaylistLine(std::string& bytes, std::string_view folderBelowRoot, std::string_view name,
                        PathStyle style) {
  const bool looksLikeComment = (folderBelowRoot.empty() ? name : folderBelowRoot).substr(0, 1) == "#";
  if (looksLikeComment) {
    bytes.push_back('.');
    bytes.push_back(AddedSeparator(style));
  }
  bytes.append(folderBelowRoot);
  bytes.append(name);
  bytes.append(kLineEnd);
}

}  // namespace rivulist
