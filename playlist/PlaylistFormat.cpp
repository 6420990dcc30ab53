#include "playlist/PlaylistFormat.h"

namespace rivulist {

// Runs for every entry of every folder. find_first_of would call memchr once
// per byte of the name; two scans for one byte each are far cheaper.
bool HoldsLineBreak(std::string_view name) {
  return name.find('\n') != std::string_view::npos || name.find('\r') != std::string_view::npos;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0:
// no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace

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

std::string PlaylistFormat::FileName(std::string_view baseName) const {
  std::string name(baseName);
  name.append(extension);
  return name;
}

bool PlaylistFormat::MayBeFileName(std::string_view name) const {
  if (name.size() < extension.size()) return false;
  const std::string_view end = name.substr(name.size() - extension.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

std::optional<std::vector<std::string_view>> PlaylistFormat::ReadLines(std::string_view bytes) const {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  if (!header.empty()) {
    if (!bytes.starts_with(header) || !bytes.substr(header.size()).starts_with(kLineEnd)) return std::nullopt;
    bytes.remove_prefix(header.size() + kLineEnd.size());
  }
  if (bytes.empty() || !bytes.ends_with(kLineEnd) || !IsValidUtf8(bytes)) return std::nullopt;
  std::string written;
  AppendInForm(written, toRoot, separator);
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find(kLineEnd);
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + kLineEnd.size());
    // A lone CR or LF, a NUL or an empty line never comes from a name the
    // builder lists.
    if (line.empty() || line.front() == '#' || line.find_first_of(std::string_view("\r\n\0", 3)) != line.npos) {
      return std::nullopt;
    }
    if (!written.empty()) {
      // A way to the root that itself begins with '#' was written behind "./".
      if (line.size() > 2 && line[0] == '.' && line[1] == separator && line[2] == '#') line.remove_prefix(2);
      if (!line.starts_with(written) || line.size() == written.size()) return std::nullopt;
      line.remove_prefix(written.size());
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace rivulist
