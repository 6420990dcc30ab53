#pragma once

#include <taglib/tbytevector.h>
#include <taglib/tiostream.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace rivulist {

// A file its folder opened, as TagLib reads a stream: TagLib never opens a
// path of its own, so it reads the very file the listing named. Reading
// only; every write is refused by doing nothing. A read the system fails
// is remembered, so that a tag cut short by it is not taken for the file's.
class TagLibStream : public TagLib::IOStream {
 public:
  TagLibStream(FileToRead& file, std::string name);

  // Whether a read failed (rather than ending at the end of the file).
  bool ReadFailed() const { return readFailed_; }
  // The file's size, as it was opened.
  std::uint64_t Size() const { return size_; }
  // Reads `size` bytes at `offset` whole; false when fewer are there.
  bool ReadExactly(std::uint64_t offset, char* buffer, std::size_t size);

  TagLib::FileName name() const override;
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }
  void seek(long offset, Position from) override;
  long tell() const override;
  long length() override;
  void truncate(long) override {}

 private:
  // Reads up to `size` bytes at `offset`: the count read, short only at
  // the end of the file or when a read fails.
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size);
  std::size_t ReadFromFile(std::uint64_t offset, char* buffer, std::size_t size);

  FileToRead& file_;
  std::string name_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  bool readFailed_ = false;
  // TagLib reads headers and frames a few bytes at a time; each such read
  // is served from one larger read of the file, as a buffered file would.
  std::vector<char> window_;
  std::uint64_t windowStart_ = 0;
};

}  // namespace rivulist
