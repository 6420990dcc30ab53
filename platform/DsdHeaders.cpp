#include "platform/DsdHeaders.h"

#include <array>
#include <cstring>

namespace rivulist {

namespace {

// DSF numbers are little-endian, DSDIFF ones big-endian.
std::uint64_t Little(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

std::uint64_t Big(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

bool Is(const unsigned char* bytes, const char (&id)[5]) { return std::memcmp(bytes, id, 4) == 0; }

bool Read(TagLibStream& file, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
  return file.ReadExactly(offset, reinterpret_cast<char*>(buffer), size);
}

std::int64_t Milliseconds(std::uint64_t samples, std::uint64_t rate) {
  return static_cast<std::int64_t>(samples / rate * 1000 + samples % rate * 1000 / rate);
}

bool Invalid(TagLibStream& file, const char* what, std::string& reason) {
  reason = file.ReadFailed() ? "cannot read the file" : what;
  return false;
}

// The chunks of a DSDIFF file, each an ID, a size and that many bytes (and
// a pad byte to keep the next one even), between `begin` and `end`.
class DffChunks {
 public:
  DffChunks(TagLibStream& file, std::uint64_t begin, std::uint64_t end) : file_(file), next_(begin), end_(end) {}

  // Steps to the next chunk; false at the end, or when a chunk claims more
  // than its container holds (`broken` then says so).
  bool Next() {
    // A file of nothing but empty chunks is walked only so far.
    if (next_ >= end_ || ++walked_ > kMostChunks) return false;
    if (end_ - next_ < kHeader || !Read(file_, next_, header_.data(), kHeader)) return Broken();
    size_ = Big(header_.data() + 4, 8);
    body_ = next_ + kHeader;
    if (size_ > end_ - body_) return Broken();
    next_ = body_ + size_ + (size_ & 1);
    return true;
  }
  bool Is(const char (&id)[5]) const { return rivulist::Is(header_.data(), id); }
  std::uint64_t Body() const { return body_; }
  std::uint64_t Size() const { return size_; }
  bool broken = false;

 private:
  static constexpr std::uint64_t kHeader = 12;
  static constexpr int kMostChunks = 10000;
  bool Broken() {
    broken = true;
    return false;
  }

  TagLibStream& file_;
  std::uint64_t next_;
  std::uint64_t end_;
  std::array<unsigned char, kHeader> header_{};
  std::uint64_t body_ = 0;
  std::uint64_t size_ = 0;
  int walked_ = 0;
};

// The "SND " property chunk: the sample rate and the number of channels.
bool ReadDffProperties(TagLibStream& file, const DffChunks& prop, std::uint64_t& rate, std::uint64_t& channels) {
  unsigned char type[4];
  if (prop.Size() < 4 || !Read(file, prop.Body(), type, 4) || !Is(type, "SND ")) return false;
  DffChunks chunks(file, prop.Body() + 4, prop.Body() + prop.Size());
  while (chunks.Next()) {
    unsigned char value[4];
    if (chunks.Is("FS  ")) {
      if (chunks.Size() < 4 || !Read(file, chunks.Body(), value, 4)) return false;
      rate = Big(value, 4);
    } else if (chunks.Is("CHNL")) {
      if (chunks.Size() < 2 || !Read(file, chunks.Body(), value, 2)) return false;
      channels = Big(value, 2);
    }
  }
  return !chunks.broken;
}

}  // namespace

bool ReadDsfHeader(TagLibStream& file, DsdHeader& header, std::string& reason) {
  constexpr const char* kInvalid = "not a valid DSF file";
  // The "DSD " chunk (28 bytes), then the "fmt " chunk (52).
  unsigned char head[80];
  if (!Read(file, 0, head, sizeof head) || !Is(head, "DSD ") || Little(head + 4, 8) != 28 || !Is(head + 28, "fmt "))
    return Invalid(file, kInvalid, reason);
  const std::uint64_t tagOffset = Little(head + 20, 8);
  const std::uint64_t fmtSize = Little(head + 32, 8);
  const std::uint64_t channels = Little(head + 52, 4);
  const std::uint64_t rate = Little(head + 56, 4);
  const std::uint64_t bits = Little(head + 60, 4);
  const std::uint64_t samples = Little(head + 64, 8);
  const std::uint64_t size = file.Size();
  // The tag's header (10 bytes) must lie within the file.
  if (fmtSize < 52 || fmtSize > size - 28 || channels == 0 || rate == 0 || (bits != 1 && bits != 8) ||
      (tagOffset != 0 && (tagOffset > size || size - tagOffset < 10)))
    return Invalid(file, kInvalid, reason);
  // The "data" chunk must hold the samples the header counts.
  unsigned char data[12];
  const std::uint64_t dataAt = 28 + fmtSize;
  if (!Read(file, dataAt, data, sizeof data) || !Is(data, "data")) return Invalid(file, kInvalid, reason);
  const std::uint64_t dataSize = Little(data + 4, 8);
  if (dataSize < 12 || dataSize > size - dataAt || samples / (8 / bits) > (dataSize - 12) / channels)
    return Invalid(file, kInvalid, reason);
  header.milliseconds = Milliseconds(samples, rate);
  header.tagOffset = tagOffset;
  return true;
}

bool ReadDffHeader(TagLibStream& file, DsdHeader& header, std::string& reason) {
  constexpr const char* kInvalid = "not a valid DSDIFF file";
  unsigned char head[16];
  if (!Read(file, 0, head, sizeof head) || !Is(head, "FRM8") || !Is(head + 12, "DSD "))
    return Invalid(file, kInvalid, reason);
  const std::uint64_t formSize = Big(head + 4, 8);
  if (formSize < 4 || formSize > file.Size() - 12) return Invalid(file, kInvalid, reason);
  std::uint64_t rate = 0;
  std::uint64_t channels = 0;
  std::uint64_t soundBytes = 0;
  bool sound = false;
  DffChunks chunks(file, 16, 12 + formSize);
  // The properties come before the sound; nothing after it tells the length.
  while (!sound && chunks.Next()) {
    if (chunks.Is("PROP")) {
      if (!ReadDffProperties(file, chunks, rate, channels)) return Invalid(file, kInvalid, reason);
    } else if (chunks.Is("DSD ")) {
      soundBytes = chunks.Size();
      sound = true;
    } else if (chunks.Is("DST ")) {
      break;
    }
  }
  if (chunks.broken || rate == 0 || channels == 0) return Invalid(file, kInvalid, reason);
  header.milliseconds =
      sound ? Milliseconds(soundBytes / channels * 8 + soundBytes % channels * 8 / channels, rate) : -1;
  header.tagOffset = 0;
  return true;
}

}  // namespace rivulist
