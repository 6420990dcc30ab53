#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace rivulist {

// Tells one playlist's bytes from another's without keeping them, for a run
// that must know what it put in place (a dry run, a folder that ignores
// case): the length and two unrelated hashes make a false match beyond any
// real tree. Bytes may be added in pieces.
struct BytesDigest {
  std::uint64_t size = 0;
  std::uint64_t first = 0xCBF29CE484222325ull;
  std::uint64_t second = 0x84222325CBF29CE4ull;
  void Add(std::string_view bytes);
  friend bool operator==(const BytesDigest&, const BytesDigest&) = default;
};
BytesDigest PlaylistDigest(std::span<const std::string_view> pieces);
inline BytesDigest PlaylistDigest(std::string_view bytes) {
  return PlaylistDigest(std::span<const std::string_view>(&bytes, 1));
}

// A playlist a dry run would have put in place, known by its digest alone:
// it has no bytes to read, so HoldsExactly compares digests.
class DigestedFile final : public FileToRead {
 public:
  explicit DigestedFile(const BytesDigest& digest) : digest_(digest) {}
  // The run would have made it, so it would carry this process's owner.
  FileOwnership Ownership() const override { return {}; }
  FileMarks Marks() const override { return {}; }
  FileStamp Stamp() const override { return {0, 0, digest_.size, 0}; }
  std::int64_t ReadAt(std::uint64_t, char*, std::size_t) override { return -1; }
  const BytesDigest& digest() const { return digest_; }

 private:
  const BytesDigest digest_;
};

// True when the file's whole contents are the pieces, one after another;
// false also when a read fails.
bool HoldsExactly(FileToRead& file, std::span<const std::string_view> pieces);
inline bool HoldsExactly(FileToRead& file, std::string_view bytes) {
  return HoldsExactly(file, std::span<const std::string_view>(&bytes, 1));
}

// A playlist of a folder with 100,000 tracks is a few MiB; a file far
// larger than any playlist is no playlist of ours.
inline constexpr std::size_t kLargestPlaylist = 64 * 1024 * 1024;

// Reads the whole of `name` into `bytes` and its stamp into `stamp`: false
// when it is no regular file, is larger than any playlist, or cannot be
// read whole.
bool ReadPlaylistFile(PlaylistFolder& folder, const std::string& name, std::string& bytes, FileStamp& stamp);
// The same for a file already open.
bool ReadWhole(FileToRead& file, std::string& bytes, FileStamp& stamp);

// A playlist as it is before the run replaces it: what it says of its
// tracks' tags, and what its new bytes are compared with.
struct PlaylistAsItIs {
  std::string bytes;
  FileStamp stamp;
  bool found = false;
};

}  // namespace rivulist
