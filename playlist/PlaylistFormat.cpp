#include "playlist/PlaylistFormat.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace rivulist {

// Runs for every entry of every folder. find_first_of would call memchr once
// per byte of the name; two scans for one byte each are far cheaper.
bool HoldsLineBreak(std::string_view name) {
  return name.find('\n') != std::string_view::npos || name.find('\r') != std::string_view::npos;
}

PlaylistFormat PlaylistFormat::Native(PathStyle style, bool byteOrderMark) {
  PlaylistFormat format;
  format.byteOrderMark = byteOrderMark;
  format.separator = style == PathStyle::Windows ? '\\' : '/';
  return format;
}

void PlaylistFormat::Begin(std::string& bytes) const {
  bytes.clear();
  if (byteOrderMark) bytes.append(kByteOrderMark);
  if (!header.empty()) bytes.append(header).append(kLineEnd);
}

namespace {

void AppendInForm(std::string& bytes, std::string_view path, char separator) {
  if (separator == '/') {
    bytes.append(path);
    return;
  }
  for (const char c : path) bytes.push_back(c == '/' ? separator : c);
}

// The bytes a URI's path segment holds as they are (RFC 3986's pchar
// without its percent-encoding): the unreserved, the sub-delims, ':' and
// '@'.
bool KeptInUri(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// `path` in the core's form, '/' kept between folders and every other byte
// kept or as %XX.
void AppendEncoded(std::string& bytes, std::string_view path) {
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || KeptInUri(byte)) {
      bytes.push_back(c);
      continue;
    }
    bytes.push_back('%');
    bytes.push_back(kHexDigits[byte >> 4]);
    bytes.push_back(kHexDigits[byte & 0xF]);
  }
}

// Undoes AppendEncoded for exactly what it writes: a byte it would have
// encoded that stands as it is, a lower-case or a needless %XX, or one that
// no name holds, is no line of ours.
bool DecodeInto(std::string_view encoded, std::string& path) {
  path.clear();
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '/' || KeptInUri(static_cast<unsigned char>(c))) {
      path.push_back(c);
      continue;
    }
    if (c != '%' || i + 2 >= encoded.size()) return false;
    const std::size_t high = kHexDigits.find(encoded[i + 1]), low = kHexDigits.find(encoded[i + 2]);
    if (high == std::string_view::npos || low == std::string_view::npos) return false;
    const auto byte = static_cast<unsigned char>(high << 4 | low);
    if (KeptInUri(byte) || byte == '/' || byte == '\0' || byte == '\r' || byte == '\n') return false;
    path.push_back(static_cast<char>(byte));
    i += 2;
  }
  return true;
}

// The first segment of a line whose path below the lead is `folder` and
// `name`, when the lead is `toRoot`.
std::string_view FirstSegment(std::string_view toRoot, std::string_view folder, std::string_view name) {
  const std::string_view first = !toRoot.empty() ? toRoot : !folder.empty() ? folder : name;
  return first.substr(0, first.find('/'));
}

// What a URI line of a full path starts with: nothing on Linux, whose
// "/home/u" is a reference as it is; "file:" before a share's "//server";
// "file:///" before a drive's "D:/".
std::string_view UriScheme(std::string_view fullPath) {
  if (fullPath.starts_with("//")) return "file:";
  if (fullPath.starts_with('/')) return {};
  return "file:///";
}

}  // namespace

void PlaylistFormat::AppendLine(std::string& bytes, std::string_view folderBelowRoot, std::string_view name) const {
  if (uri) {
    if (absolute) {
      bytes.append(UriScheme(toRoot));
    } else if (FirstSegment(toRoot, folderBelowRoot, name).find(':') != std::string_view::npos) {
      bytes.append("./");
    }
    AppendEncoded(bytes, toRoot);
    AppendEncoded(bytes, folderBelowRoot);
    AppendEncoded(bytes, name);
    bytes.append(kLineEnd);
    return;
  }
  const std::string_view first = !toRoot.empty() ? toRoot : !folderBelowRoot.empty() ? folderBelowRoot : name;
  if (first.starts_with('#')) {
    bytes.push_back('.');
    bytes.push_back(separator);
  }
  AppendInForm(bytes, toRoot, separator);
  AppendInForm(bytes, folderBelowRoot, separator);
  bytes.append(name);
  bytes.append(kLineEnd);
}

void PlaylistFormat::AppendTrack(std::string& bytes, std::string_view folderBelowRoot, std::string_view name,
                                 std::string_view info) const {
  if (trackInfo) bytes.append(info).append(kLineEnd);
  AppendLine(bytes, folderBelowRoot, name);
}

std::string PlaylistFormat::FileName(std::string_view baseName) const {
  std::string name(baseName);
  name.append(extension);
  return name;
}

namespace {

// The extension is lower case; a folder that ignores case folds at least
// ASCII letters.
bool EndsIn(std::string_view name, std::string_view extension, bool ignoringCase) {
  if (name.size() < extension.size()) return false;
  const std::string_view end = name.substr(name.size() - extension.size());
  if (!ignoringCase) return end == extension;
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

}  // namespace

bool PlaylistFormat::MayBeFileName(std::string_view name, bool ignoringCase) const {
  return EndsIn(name, extension, ignoringCase);
}

bool PlaylistFormat::MayBeFileNameOfAnyForm(std::string_view name, bool ignoringCase) const {
  return EndsIn(name, kM3u8Extension, ignoringCase) || EndsIn(name, kM3uExtension, ignoringCase);
}

namespace {

// Calls `each(info, line, below)` for every track of a file ReadLines would
// read, as the file holds it, and says whether the file is such a file;
// `below` is valid only during the call.
template <typename Each>
bool ForEachWrittenTrack(const PlaylistFormat& format, std::string_view bytes, Each each) {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  if (!format.header.empty()) {
    if (!bytes.starts_with(format.header) || !bytes.substr(format.header.size()).starts_with(kLineEnd)) return false;
    bytes.remove_prefix(format.header.size() + kLineEnd.size());
  }
  // Any bytes but these may stand in a name: a Linux name need not be
  // UTF-8, and its line holds it as it is.
  if (bytes.empty() || !bytes.ends_with(kLineEnd)) return false;
  // What every line starts with before its path below the root.
  std::string written;
  if (format.uri) {
    if (format.absolute) written.append(UriScheme(format.toRoot));
    AppendEncoded(written, format.toRoot);
  } else {
    AppendInForm(written, format.toRoot, format.separator);
  }
  // A lone CR or LF, a NUL or an empty line never comes from a name the
  // builder lists, nor from tags, whose control characters it wrote as
  // spaces: so a line's first CR must be its end. Every byte of a rerun's
  // playlists passes here, and memchr looks at many at a step: a test of
  // each byte cost more than half of reading the lines back.
  const auto next = [&bytes](std::string_view& line) {
    if (bytes.empty()) return false;
    const void* cr = std::memchr(bytes.data(), '\r', bytes.size());
    if (cr == nullptr) return false;
    const auto end = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
    if (end == 0 || end + 1 == bytes.size() || bytes[end + 1] != '\n') return false;
    line = bytes.substr(0, end);
    bytes.remove_prefix(end + kLineEnd.size());
    return std::memchr(line.data(), '\n', end) == nullptr && std::memchr(line.data(), '\0', end) == nullptr;
  };
  std::string decoded;
  while (!bytes.empty()) {
    std::string_view info;
    std::string_view asWritten;
    if (format.trackInfo && (!next(info) || !info.starts_with(kTrackInfoStart))) return false;
    if (!next(asWritten)) return false;
    std::string_view line = asWritten;
    if (format.uri) {
      // "./" stands exactly before a first segment that holds ':'.
      if (!format.absolute) {
        const bool behindDot = line.starts_with("./");
        if (behindDot) line.remove_prefix(2);
        if (behindDot != (line.substr(0, line.find('/')).find(':') != std::string_view::npos)) return false;
      }
      if (!line.starts_with(written) || line.size() == written.size()) return false;
      if (!DecodeInto(line.substr(written.size()), decoded)) return false;
      each(info, asWritten, std::string_view(decoded));
      continue;
    }
    // What begins with '#' was written behind "./", and reads back as the
    // path it stands for.
    if (line.size() > 2 && line[0] == '.' && line[1] == format.separator && line[2] == '#') {
      line.remove_prefix(2);
    } else if (line.front() == '#') {
      return false;
    }
    if (!line.starts_with(written) || line.size() == written.size()) return false;
    each(info, asWritten, line.substr(written.size()));
  }
  return true;
}

}  // namespace

bool PlaylistFormat::ReadTracks(std::string_view bytes, std::vector<WrittenTrack>& tracks) const {
  tracks.clear();
  const auto keep = [&tracks](std::string_view info, std::string_view line, std::string_view) {
    tracks.push_back({info, line});
  };
  return ForEachWrittenTrack(*this, bytes, keep);
}

std::optional<std::vector<std::string>> PlaylistFormat::ReadLines(std::string_view bytes) const {
  std::vector<std::string> lines;
  const auto keep = [&lines](std::string_view, std::string_view, std::string_view below) { lines.emplace_back(below); };
  if (!ForEachWrittenTrack(*this, bytes, keep)) return std::nullopt;
  return lines;
}

std::vector<std::vector<std::string>> PlaylistFormat::ReadingsOfAnyForm(std::string_view bytes) const {
  PlaylistFormat form = *this;
  std::string_view afterMark = bytes;
  if (afterMark.starts_with(kByteOrderMark)) afterMark.remove_prefix(kByteOrderMark.size());
  const bool headed =
      afterMark.starts_with(kExtendedHeader) && afterMark.substr(kExtendedHeader.size()).starts_with(kLineEnd);
  form.header = headed ? std::string(kExtendedHeader) : std::string();
  std::vector<std::vector<std::string>> readings;
  for (const bool info : {trackInfo, !trackInfo}) {
    // Only an extended list holds track info.
    if (info && !headed) continue;
    form.trackInfo = info;
    for (const bool asUri : {uri, !uri}) {
      form.uri = asUri;
      // A URI has '/' between folders whatever the system; of the paths the
      // first separator that reads the file gives their reading.
      const char other = separator == '/' ? '\\' : '/';
      for (const char own : asUri ? std::vector<char>{'/'} : std::vector<char>{separator, other}) {
        form.separator = own;
        std::optional<std::vector<std::string>> lines = form.ReadLines(bytes);
        if (!lines) continue;
        if (std::find(readings.begin(), readings.end(), *lines) == readings.end()) {
          readings.push_back(std::move(*lines));
        }
        break;
      }
    }
  }
  return readings;
}

std::optional<std::vector<std::string>> PlaylistFormat::ReadLinesOfAnyForm(std::string_view bytes) const {
  std::vector<std::vector<std::string>> readings = ReadingsOfAnyForm(bytes);
  if (readings.empty()) return std::nullopt;
  return std::move(readings.front());
}

}  // namespace rivulist
