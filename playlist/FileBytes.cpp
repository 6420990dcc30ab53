#include "playlist/FileBytes.h"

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
  if (file.Stamp().size != total) return false;
  char buffer[16384];
  std::uint64_t offset = 0;
  for (std::string_view bytes : pieces) {
    while (!bytes.empty()) {
      const std::size_t want = bytes.size() < sizeof buffer ? bytes.size() : sizeof buffer;
      const std::int64_t n = file.ReadAt(offset, buffer, want);
      if (n <= 0) return false;
      const auto got = static_cast<std::size_t>(n);
      if (std::memcmp(buffer, bytes.data(), got) != 0) return false;
      bytes.remove_prefix(got);
      offset += got;
    }
  }
  return true;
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
