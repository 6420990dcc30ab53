#include "platform/TagLibStream.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace rivulist {

namespace {

// TagLib 1.13 counts offsets in a long, 32 bits on Windows: a file larger
// than that is shown as long as a long goes.
constexpr std::uint64_t kLongestOffset = static_cast<std::uint64_t>(std::numeric_limits<long>::max());

// A small track is read whole at once; a large one's tags and first frames
// in a few reads.
constexpr std::size_t kWindow = 64 * 1024;

}  // namespace

TagLibStream::TagLibStream(FileToRead& file, std::string name)
    : file_(file), name_(std::move(name)), size_(std::min(file.Stamp().size, kLongestOffset)) {}

TagLib::FileName TagLibStream::name() const { return name_.c_str(); }

std::size_t TagLibStream::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  const auto inWindow = [&] {
    return offset >= windowStart_ && offset - windowStart_ <= window_.size() &&
           size <= window_.size() - (offset - windowStart_);
  };
  if (size < kWindow && !inWindow()) {
    window_.resize(kWindow);
    windowStart_ = offset;
    window_.resize(ReadFromFile(offset, window_.data(), kWindow));
  }
  if (!inWindow()) {
    // Past what the file holds, or larger than the window: read as asked.
    if (offset < windowStart_ || offset - windowStart_ >= window_.size() || size >= kWindow) {
      return ReadFromFile(offset, buffer, size);
    }
    const std::size_t have = window_.size() - static_cast<std::size_t>(offset - windowStart_);
    std::copy_n(window_.data() + (offset - windowStart_), have, buffer);
    return have;
  }
  std::copy_n(window_.data() + (offset - windowStart_), size, buffer);
  return size;
}

std::size_t TagLibStream::ReadFromFile(std::uint64_t offset, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const std::int64_t got = file_.ReadAt(offset + done, buffer + done, size - done);
    if (got < 0) readFailed_ = true;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool TagLibStream::ReadExactly(std::uint64_t offset, char* buffer, std::size_t size) {
  return offset <= size_ && size <= size_ - offset && ReadAt(offset, buffer, size) == size;
}

TagLib::ByteVector TagLibStream::readBlock(unsigned long length) {
  // A header may claim any size: never hold more than the file has left.
  const std::uint64_t left = position_ < size_ ? size_ - position_ : 0;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>({length, left, std::numeric_limits<unsigned int>::max()}));
  TagLib::ByteVector block(static_cast<unsigned int>(wanted), '\0');
  const std::size_t got = wanted == 0 ? 0 : ReadAt(position_, block.data(), wanted);
  block.resize(static_cast<unsigned int>(got));
  position_ += got;
  return block;
}

void TagLibStream::seek(long offset, Position from) {
  const long base = from == Beginning ? 0 : from == Current ? tell() : length();
  // A seek before the start is refused and leaves the place as it was, as
  // a file's seek does.
  if (offset < 0 ? base + offset < 0 : offset > std::numeric_limits<long>::max() - base) return;
  position_ = static_cast<std::uint64_t>(base + offset);
}

long TagLibStream::tell() const { return static_cast<long>(std::min(position_, kLongestOffset)); }

long TagLibStream::length() { return static_cast<long>(size_); }

}  // namespace rivulist
