#include "playlist/TrackOrder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "playlist/LowerUtf8.h"

namespace {

using rivulist::fuzz::Pieces;

int Sign(int value) { return (value > 0) - (value < 0); }

void CheckKey(std::string_view name) {
  // The key is the name's leading run of '0'..'?' padded on the left with
  // '0' to six bytes, the joint, then the whole name.
  std::size_t run = 0;
  while (run < name.size() && name[run] >= '0' && name[run] <= '?') ++run;
  const std::size_t pad = run < rivulist::kSortKeyRunWidth ? rivulist::kSortKeyRunWidth - run : 0;
  const std::string key = rivulist::TrackSortKey(name);
  const std::string_view view(key);
  FUZZ_CHECK(key.size() == pad + run + rivulist::kSortKeyJoint.size() + name.size());
  FUZZ_CHECK(view.substr(0, pad).find_first_not_of('0') == std::string_view::npos);
  FUZZ_CHECK(view.substr(pad, run) == name.substr(0, run));
  FUZZ_CHECK(view.substr(pad + run, rivulist::kSortKeyJoint.size()) == rivulist::kSortKeyJoint);
  FUZZ_CHECK(view.substr(pad + run + rivulist::kSortKeyJoint.size()) == name);

  // The builder's one-step lowered key equals lowering the key.
  std::string lowered = "prefix";
  rivulist::AppendLoweredTrackSortKey(name, lowered);
  FUZZ_CHECK(lowered.substr(6) == rivulist::LowerUtf8(key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Pieces pieces(data, size);
  const std::string_view names[3] = {pieces.Next(), pieces.Next(), pieces.Next()};
  std::string keys[3];
  for (int i = 0; i < 3; ++i) {
    CheckKey(names[i]);
    keys[i] = rivulist::TrackSortKey(names[i]);
  }
  // The order that builds no key is the order of the keys.
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      const std::string loweredA = rivulist::LowerUtf8(names[a]), loweredB = rivulist::LowerUtf8(names[b]);
      FUZZ_CHECK(rivulist::CompareLowerUtf8(names[a], names[b]) == rivulist::CompareLoweredKeys(loweredA, loweredB));
      std::uint64_t headA = 0, headB = 0;
      if (rivulist::TrackKeyHead(names[a], headA) && rivulist::TrackKeyHead(names[b], headB)) {
        FUZZ_CHECK(
            rivulist::TrackComesFirstByHead(headA, names[a], headB, names[b]) ==
            rivulist::TrackComesFirst(rivulist::LowerUtf8(keys[a]), names[a], rivulist::LowerUtf8(keys[b]), names[b]));
      }
    }
  }
  // The pieces are also compared as keys themselves, so the comparison sees
  // arbitrary bytes and not only well-formed keys.
  for (const bool raw : {false, true}) {
    const std::string_view k[3] = {raw ? names[0] : keys[0], raw ? names[1] : keys[1], raw ? names[2] : keys[2]};
    int order[3][3];
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) order[a][b] = rivulist::CompareTrackKeys(k[a], k[b]);
    }
    const auto cmp = [&](int a, int b) { return order[a][b]; };
    for (int a = 0; a < 3; ++a) {
      FUZZ_CHECK(cmp(a, a) == 0);
      for (int b = 0; b < 3; ++b) {
        FUZZ_CHECK(Sign(cmp(a, b)) == -Sign(cmp(b, a)));
        FUZZ_CHECK(cmp(a, b) == rivulist::CompareLoweredKeys(rivulist::LowerUtf8(k[a]), rivulist::LowerUtf8(k[b])));
        // Transitive, and so is being equal: a strict weak order.
        for (int c = 0; c < 3; ++c) {
          if (cmp(a, b) < 0 && cmp(b, c) < 0) FUZZ_CHECK(cmp(a, c) < 0);
          if (cmp(a, b) == 0 && cmp(b, c) == 0) FUZZ_CHECK(cmp(a, c) == 0);
          if (cmp(a, b) < 0 && cmp(b, c) == 0) FUZZ_CHECK(cmp(a, c) < 0);
        }
      }
    }
  }
  return 0;
}
