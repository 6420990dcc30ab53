#include <taglib/asffile.h>
#include <taglib/audioproperties.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/DsdHeaders.h"
#include "platform/TagLibStream.h"
#include "platform/TrackTags.h"

namespace rivulist {

namespace {

enum class Format { Mpeg, Flac, Mp4, Asf, Wav, Dsf, Dff, Unread, Unknown };

struct Extension {
  std::string_view text;
  Format format;
};

constexpr Extension kExtensions[] = {
    {"mp3", Format::Mpeg}, {"flac", Format::Flac},  {"m4a", Format::Mp4},    {"mp4", Format::Mp4},
    {"3gp", Format::Mp4},  {"wma", Format::Asf},    {"wav", Format::Wav},    {"dsf", Format::Dsf},
    {"dff", Format::Dff},  {"oma", Format::Unread}, {"aa3", Format::Unread},
};

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

Format FormatOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return Format::Unknown;
  for (const Extension& extension : kExtensions) {
    if (SameAscii(name.substr(dot + 1), extension.text)) return extension.format;
  }
  return Format::Unknown;
}

// "3/12" and "3" are 3; "", "0", "/12", "side A" and a number too large
// for the field are 0.
std::uint32_t NumberBeforeSlash(const TagLib::String& text) {
  const std::string utf8 = text.to8Bit(true);
  std::string_view digits(utf8);
  digits = digits.substr(0, digits.find('/'));
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  if (digits.empty()) return 0;
  std::uint64_t value = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

std::uint32_t Number(const TagLib::PropertyMap& properties, const char* key) {
  const auto found = properties.find(key);
  return found == properties.end() || found->second.isEmpty() ? 0 : NumberBeforeSlash(found->second.front());
}

// Artist and title from the tag, track and disc from the text the format
// keeps them in (TagLib's own track() stops at no "/" in some formats).
void FillFromTag(const TagLib::Tag* tag, const TagLib::PropertyMap& properties, TrackTags& tags) {
  if (tag == nullptr) return;
  tags.artist = tag->artist().to8Bit(true);
  tags.title = tag->title().to8Bit(true);
  tags.track = Number(properties, "TRACKNUMBER");
  tags.disc = Number(properties, "DISCNUMBER");
}

std::int64_t MillisecondsOf(const TagLib::AudioProperties* properties) {
  return properties == nullptr ? -1 : properties->lengthInMilliseconds();
}

// Reads a file of a format TagLib knows whole, as the class `File`.
template <class File, class... Options>
bool ReadWith(TagLibStream& stream, const char* invalid, TrackTags& tags, std::string& reason, Options... options) {
  File file(&stream, options..., true, TagLib::AudioProperties::Average);
  if (stream.ReadFailed() || !file.isValid()) {
    reason = stream.ReadFailed() ? "cannot read the file" : invalid;
    return false;
  }
  tags.milliseconds = MillisecondsOf(file.audioProperties());
  FillFromTag(file.tag(), file.properties(), tags);
  return true;
}

bool ReadMpeg(TagLibStream& stream, TrackTags& tags, std::string& reason) {
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true, TagLib::AudioProperties::Average);
  // TagLib takes any bytes for an MPEG file: one without a single frame of
  // audio is not one.
  const TagLib::AudioProperties* audio = file.audioProperties();
  if (stream.ReadFailed() || !file.isValid() || audio == nullptr || audio->sampleRate() <= 0) {
    reason = stream.ReadFailed() ? "cannot read the file" : "not a valid MP3 file";
    return false;
  }
  tags.milliseconds = MillisecondsOf(audio);
  FillFromTag(file.tag(), file.properties(), tags);
  return true;
}

// Of the RIFF INFO list and the ID3v2 chunk a WAV file may have, the ID3v2
// one's fields win where it has them: what ffmpeg writes is INFO, what a
// tagger adds is ID3v2.
bool ReadWav(TagLibStream& stream, TrackTags& tags, std::string& reason) {
  TagLib::RIFF::WAV::File file(&stream, true, TagLib::AudioProperties::Average);
  if (stream.ReadFailed() || !file.isValid()) {
    reason = stream.ReadFailed() ? "cannot read the file" : "not a valid WAV file";
    return false;
  }
  tags.milliseconds = MillisecondsOf(file.audioProperties());
  if (file.hasInfoTag()) {
    const TagLib::RIFF::Info::Tag* info = file.InfoTag();
    tags.artist = info->artist().to8Bit(true);
    tags.title = info->title().to8Bit(true);
    const TagLib::String track = info->fieldText("IPRT");
    tags.track = NumberBeforeSlash(track.isEmpty() ? info->fieldText("ITRK") : track);
  }
  if (file.hasID3v2Tag()) {
    TrackTags id3;
    const TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    FillFromTag(tag, tag->properties(), id3);
    if (!id3.artist.empty()) tags.artist = id3.artist;
    if (!id3.title.empty()) tags.title = id3.title;
    if (!tag->frameListMap()["TRCK"].isEmpty()) tags.track = id3.track;
    if (!tag->frameListMap()["TPOS"].isEmpty()) tags.disc = id3.disc;
  }
  return true;
}

// TagLib's ID3v2 reader reads from a File: this one is the stream, with no
// format of its own.
class PlainFile : public TagLib::File {
 public:
  explicit PlainFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
  TagLib::Tag* tag() const override { return nullptr; }
  TagLib::AudioProperties* audioProperties() const override { return nullptr; }
  bool save() override { return false; }
};

bool ReadDsf(TagLibStream& stream, TrackTags& tags, std::string& reason) {
  DsdHeader header;
  if (!ReadDsfHeader(stream, header, reason)) return false;
  tags.milliseconds = header.milliseconds;
  if (header.tagOffset == 0) return true;
  char magic[3];
  if (!stream.ReadExactly(header.tagOffset, magic, sizeof magic) || std::string_view(magic, 3) != "ID3") {
    reason = stream.ReadFailed() ? "cannot read the file" : "not a valid DSF file";
    return false;
  }
  PlainFile file(&stream);
  const TagLib::ID3v2::Tag tag(&file, static_cast<long>(header.tagOffset));
  if (stream.ReadFailed()) {
    reason = "cannot read the file";
    return false;
  }
  FillFromTag(&tag, tag.properties(), tags);
  return true;
}

bool ReadDff(TagLibStream& stream, TrackTags& tags, std::string& reason) {
  DsdHeader header;
  if (!ReadDffHeader(stream, header, reason)) return false;
  tags.milliseconds = header.milliseconds;
  return true;
}

bool ReadFormat(Format format, TagLibStream& stream, TrackTags& tags, std::string& reason) {
  switch (format) {
    case Format::Mpeg: return ReadMpeg(stream, tags, reason);
    case Format::Flac:
      return ReadWith<TagLib::FLAC::File>(stream, "not a valid FLAC file", tags, reason,
                                          TagLib::ID3v2::FrameFactory::instance());
    case Format::Mp4: return ReadWith<TagLib::MP4::File>(stream, "not a valid MP4 file", tags, reason);
    case Format::Asf: return ReadWith<TagLib::ASF::File>(stream, "not a valid WMA file", tags, reason);
    case Format::Wav: return ReadWav(stream, tags, reason);
    case Format::Dsf: return ReadDsf(stream, tags, reason);
    case Format::Dff: return ReadDff(stream, tags, reason);
    case Format::Unread:
    case Format::Unknown: break;
  }
  return true;
}

// TagLib tells of every oddity it meets on stderr; a tree of damaged files
// would bury the program's own messages.
class SilentListener : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

class TagLibReader : public TagReader {
 public:
  TagLibReader() {
    static std::once_flag once;
    static SilentListener listener;
    std::call_once(once, [] { TagLib::setDebugListener(&listener); });
  }

  bool Read(FileToRead& file, std::string_view name, TrackTags& tags, std::string& reason) const override {
    const Format format = FormatOf(name);
    if (format == Format::Unknown) {
      reason = "not a kind of track the tag reader knows";
      return false;
    }
    TagLibStream stream(file, std::string(name));
    if (stream.Size() == 0) {
      reason = "empty file";
      return false;
    }
    // OMA and AA3 (Sony's ATRAC) carry an ID3v2 tag of their own kind that
    // TagLib does not read.
    if (format == Format::Unread) return true;
    TrackTags read;
    if (!ReadFormat(format, stream, read, reason)) return false;
    tags = std::move(read);
    return true;
  }
};

}  // namespace

std::unique_ptr<TagReader> MakeTagReader() { return std::make_unique<TagLibReader>(); }

}  // namespace rivulist
