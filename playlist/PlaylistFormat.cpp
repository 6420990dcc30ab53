#include "playlist/PlaylistFormat.h"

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

}  // namespace

void PlaylistFormat::AppendLine(std::string& bytes, std::string_view folderBelowRoot, std::string_view name) const {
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

std::optional<std::vector<PlaylistFormat::WrittenTrack>> PlaylistFormat::ReadTracks(std::string_view bytes) const {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  if (!header.empty()) {
    if (!bytes.starts_with(header) || !bytes.substr(header.size()).starts_with(kLineEnd)) return std::nullopt;
    bytes.remove_prefix(header.size() + kLineEnd.size());
  }
  // Any bytes but these may stand in a name: a Linux name need not be
  // UTF-8, and its line holds it as it is.
  if (bytes.empty() || !bytes.ends_with(kLineEnd)) return std::nullopt;
  // A lone CR or LF, a NUL or an empty line never comes from a name the
  // builder lists, nor from tags, whose control characters it wrote as
  // spaces.
  const auto next = [&bytes](std::string_view& line) {
    if (bytes.empty()) return false;
    const std::size_t end = bytes.find(kLineEnd);
    line = bytes.substr(0, end);
    bytes.remove_prefix(end + kLineEnd.size());
    return !line.empty() && line.find_first_of(std::string_view("\r\n\0", 3)) == line.npos;
  };
  std::string written;
  AppendInForm(written, toRoot, separator);
  std::vector<WrittenTrack> tracks;
  while (!bytes.empty()) {
    WrittenTrack track;
    if (trackInfo && (!next(track.info) || !track.info.starts_with(kTrackInfoStart))) return std::nullopt;
    if (!next(track.line)) return std::nullopt;
    // What begins with '#' was written behind "./", and reads back as the
    // path it stands for.
    std::string_view path = track.line;
    if (path.size() > 2 && path[0] == '.' && path[1] == separator && path[2] == '#') {
      path.remove_prefix(2);
    } else if (path.front() == '#') {
      return std::nullopt;
    }
    if (!path.starts_with(written) || path.size() == written.size()) return std::nullopt;
    track.below = path.substr(written.size());
    tracks.push_back(track);
  }
  return tracks;
}

std::optional<std::vector<std::string_view>> PlaylistFormat::ReadLines(std::string_view bytes) const {
  const auto tracks = ReadTracks(bytes);
  if (!tracks) return std::nullopt;
  std::vector<std::string_view> lines;
  lines.reserve(tracks->size());
  for (const WrittenTrack& track : *tracks) lines.push_back(track.below);
  return lines;
}

std::optional<std::vector<std::string_view>> PlaylistFormat::ReadLinesOfAnyForm(std::string_view bytes) const {
  PlaylistFormat form = *this;
  std::string_view afterMark = bytes;
  if (afterMark.starts_with(kByteOrderMark)) afterMark.remove_prefix(kByteOrderMark.size());
  const bool headed =
      afterMark.starts_with(kExtendedHeader) && afterMark.substr(kExtendedHeader.size()).starts_with(kLineEnd);
  form.header = headed ? std::string(kExtendedHeader) : std::string();
  for (const bool info : {trackInfo, !trackInfo}) {
    // Only an extended list holds track info.
    if (info && !headed) continue;
    form.trackInfo = info;
    for (const char own : {separator, separator == '/' ? '\\' : '/'}) {
      form.separator = own;
      if (auto lines = form.ReadLines(bytes)) return lines;
    }
  }
  return std::nullopt;
}

}  // namespace rivulist
