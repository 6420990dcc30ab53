#include "playlist/FileBytes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace rivulist {

void BytesDigest::Add(std::string_view bytes) {
  size += bytes.size();
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    first = (first ^ value) * 0x100000001B3ull;
    second = (second + value + 1) * 0x9E3779B97F4A7C15ull;
  }
}

BytesDigest PlaylistDigest(std::span<const std::string_view> pieces) {
  BytesDigest digest;
  for (const std::string_view piece : pieces) digest.Add(piece);
  return digest;
}

bool HoldsExactly(FileToRead& file, std::span<const std::string_view> pieces) {
  if (const auto* digested = dynamic_cast<const DigestedFile*>(&file))
    return digested->digest() == PlaylistDigest(pieces);
  std::uint64_t total = 0;
  for (const std::string_view piece : pieces) total += piece.size();
  // A file of unknown size is asked for a byte more than the pieces hold:
  // the read that stops short of it is the file's end.
  const bool sized = file.SizeKnown();
  if (sized && file.Stamp().size != total) return false;
  char buffer[16384];
  std::uint64_t offset = 0;
  std::size_t piece = 0;
  std::string_view left = pieces.empty() ? std::string_view() : pieces[0];
  for (;;) {
    const std::uint64_t remaining = total - offset;
    if (sized && remaining == 0) return true;
    const std::uint64_t asked = remaining + (sized ? 0 : 1);
    const std::size_t want = asked < sizeof buffer ? static_cast<std::size_t>(asked) : sizeof buffer;
    const std::int64_t n = file.ReadAt(offset, buffer, want);
    if (n < 0) return false;
    const auto got = static_cast<std::size_t>(n);
    // Longer than the pieces, or shorter (a sized file shrunk while read).
    if (got > remaining || (got == 0 && remaining != 0)) return false;
    for (std::size_t done = 0; done < got;) {
      while (left.empty()) left = pieces[++piece];
      const std::size_t part = std::min(left.size(), got - done);
      if (std::memcmp(buffer + done, left.data(), part) != 0) return false;
      left.remove_prefix(part);
      done += part;
    }
    offset += got;
    if (!sized && got < want) return offset == total;
  }
}

bool ReadPlaylistFile(PlaylistFolder& folder, const std::string& name, std::string& bytes, FileStamp& stamp) {
  // Looked at first: opening a device may already act on it, and a FIFO
  // is no playlist.
  NameKind kind = NameKind::Absent;
  FileMarks marks;
  std::string reason;
  if (!folder.Look(name, kind, marks, reason) || kind != NameKind::File) return false;
  const std::unique_ptr<FileToRead> file = folder.OpenToRead(name, kind, reason);
  return file && ReadWhole(*file, bytes, stamp);
}

bool ReadWhole(FileToRead& file, std::string& bytes, FileStamp& stamp) {
  if (!file.IsRegular()) return false;
  stamp = file.Stamp();
  if (stamp.size > kLargestPlaylist) return false;
  bytes.resize(static_cast<std::size_t>(stamp.size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::int64_t n = file.ReadAt(done, bytes.data() + done, bytes.size() - done);
    // Shrunk while read: what was read is not the whole file.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace rivulist
