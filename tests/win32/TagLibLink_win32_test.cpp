// TagLib as the Windows program links it: Debian's source with Debian's
// patches, built static with MinGW, with Debian's MinGW zlib. These tests
// show that build reads and writes tags under Wine: the UTF-8 conversion
// comes from the library Debian's patch swaps in, and compressed frames need
// zlib linked and working.
#include <gtest/gtest.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <mpegproperties.h>
#include <taglib.h>
#include <tbytevector.h>
#include <tbytevectorstream.h>
#include <tstring.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace {

// Two MPEG-1 Layer III frames, 128 kbit/s at 44.1 kHz, silent: TagLib takes
// a frame for audio only when the next one follows where its length says.
TagLib::ByteVector TwoMpegFrames() {
  constexpr unsigned int kFrameLength = 417;
  TagLib::ByteVector frame(kFrameLength, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  frame[3] = '\x00';
  TagLib::ByteVector frames = frame;
  frames.append(frame);
  return frames;
}

TagLib::ByteVector SyncSafe(std::uint32_t value) {
  TagLib::ByteVector bytes(4, '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[3 - i] = static_cast<char>((value >> (7 * i)) & 0x7F);
  }
  return bytes;
}

// An ID3v2.4 tag whose one title frame is zlib-compressed, as some taggers
// write long frames.
TagLib::ByteVector CompressedTitleTag(const std::string& title) {
  std::string text = "\x03" + title;  // 3: UTF-8
  uLongf packedLength = compressBound(static_cast<uLong>(text.size()));
  std::string packed(packedLength, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                     reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())),
            Z_OK);
  packed.resize(packedLength);

  // The data length indicator, which 2.4 requires with compression, then
  // the packed text.
  TagLib::ByteVector data = SyncSafe(static_cast<std::uint32_t>(text.size()));
  data.append(TagLib::ByteVector(packed.data(), static_cast<unsigned int>(packed.size())));
  TagLib::ByteVector frame("TIT2");
  frame.append(SyncSafe(data.size()));
  frame.append(TagLib::ByteVector("\x00\x09", 2));  // compressed, with its length
  frame.append(data);
  TagLib::ByteVector tag("ID3\x04\x00\x00", 6);
  tag.append(SyncSafe(frame.size()));
  tag.append(frame);
  return tag;
}

const std::string kTitle = "Ça, 日本";

TEST(TagLibLink, WritesATitleAndReadsItBack) {
  TagLib::ByteVectorStream stream(TwoMpegFrames());
  {
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance());
    ASSERT_TRUE(file.isValid());
    file.ID3v2Tag(true)->setTitle(TagLib::String(kTitle, TagLib::String::UTF8));
    ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
  }
  stream.seek(0);
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance());
  ASSERT_TRUE(file.isValid());
  ASSERT_TRUE(file.hasID3v2Tag());
  EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), kTitle);
  ASSERT_NE(file.audioProperties(), nullptr);
  EXPECT_EQ(file.audioProperties()->sampleRate(), 44100);
  EXPECT_EQ(file.audioProperties()->bitrate(), 128);
}

TEST(TagLibLink, ReadsACompressedFrame) {
  TagLib::ByteVector bytes = CompressedTitleTag(kTitle);
  bytes.append(TwoMpegFrames());
  TagLib::ByteVectorStream stream(bytes);
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance());
  ASSERT_TRUE(file.hasID3v2Tag());
  EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), kTitle);
}

}  // namespace
