#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace rivulist {

// What a track's tags and headers say, as far as a playlist line and the
// album's order need them.
struct TrackTags {
  // The playing time, or -1 where the file does not tell it.
  std::int64_t milliseconds = -1;
  // As the tag holds them, in UTF-8 (a Latin-1 or UTF-16 tag converted);
  // empty where the tag has none. Control characters are left as they are:
  // what a line may hold is the playlist's rule.
  std::string artist;
  std::string title;
  // The number before any "/" ("3/12" is 3); 0 where absent, zero or not a
  // number.
  std::uint32_t disc = 0;
  std::uint32_t track = 0;
};

// Reads tags from files the caller opened, so that a file is always the one
// its folder listed and never a path looked up again. Safe to use from
// several threads at once, each on its own file.
class TagReader {
 public:
  virtual ~TagReader() = default;
  // Reads `file`, named `name` in its folder (the extension tells the
  // format). False, with the reason, when the file cannot be read or parsed
  // (truncated, empty, not of the format its name says); `tags` is then as
  // it was given. A file of a format that carries nothing readable gives
  // true with nothing filled in.
  virtual bool Read(FileToRead& file, std::string_view name, TrackTags& tags, std::string& reason) const = 0;
};

// The reader for every format a track may be in, told by the name's
// extension in any case: MP3 (ID3v2, else ID3v1), FLAC, M4A, MP4 and 3GP,
// WMA, WAV (its ID3v2 chunk, else its RIFF INFO list) and DSF (its ID3v2
// tag) give their length and tags; DFF its length alone; OMA and AA3
// nothing. Built on TagLib (platform/TrackTags_taglib.cpp).
std::unique_ptr<TagReader> MakeTagReader();

}  // namespace rivulist
