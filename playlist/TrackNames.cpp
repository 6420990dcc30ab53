#include "playlist/TrackNames.h"

#include <algorithm>
#include <cstdint>

#include "playlist/PlaylistFormat.h"

namespace rivulist {

namespace {

constexpr std::size_t LongestTrackExtension() {
  std::size_t longest = 0;
  for (const std::string_view extension : kTrackExtensions) longest = std::max(longest, extension.size());
  return longest;
}

constexpr std::size_t kLongestTrackExtension = LongestTrackExtension();
static_assert(kLongestTrackExtension < sizeof(std::uint64_t), "an extension and its length fit in one word");

// An extension of at most seven bytes as one word: its bytes, and its length
// in the top byte, so that comparing words compares the texts.
constexpr std::uint64_t Packed(std::string_view extension, bool lower) {
  std::uint64_t word = std::uint64_t{extension.size()} << 56;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = extension[i];
    if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    word |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * i);
  }
  return word;
}

constexpr std::array<std::uint64_t, kTrackExtensions.size()> PackedTable() {
  std::array<std::uint64_t, kTrackExtensions.size()> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = Packed(kTrackExtensions[i], false);
  return table;
}

constexpr std::array<std::uint64_t, kTrackExtensions.size()> kPackedTrackExtensions = PackedTable();

}  // namespace

// Asked of every entry of every folder, so the extension is lowered into one
// word and compared as such, and the line-break scan over the whole name,
// which almost never finds one, comes only for a name whose extension
// matches.
bool IsTrackName(std::string_view name, std::size_t nameLengthLimit, PathStyle style) {
  if (name.size() >= nameLengthLimit) return false;
  const std::string_view extension = ExtensionPart(name, style);
  if (extension.empty() || extension.size() > kLongestTrackExtension) return false;
  const std::uint64_t key = Packed(extension, true);
  return std::find(kPackedTrackExtensions.begin(), kPackedTrackExtensions.end(), key) != kPackedTrackExtensions.end() &&
         !HoldsLineBreak(name);
}

}  // namespace rivulist
