#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace rivulist::fuzz {

// Cuts the fuzzer's bytes into pieces at each 0xFF byte, which no valid
// UTF-8 holds, so the pieces stay interesting as names and keys.
class Pieces {
 public:
  Pieces(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  std::string_view Next() {
    const std::size_t cut = rest_.find('\xFF');
    const std::string_view piece = rest_.substr(0, cut);
    rest_ = cut == std::string_view::npos ? std::string_view() : rest_.substr(cut + 1);
    return piece;
  }

 private:
  std::string_view rest_;
};

// A failed property stops the run with the input kept as a crash artifact.
// The message goes to stderr, which is unbuffered, so the trap cannot lose it.
#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      __builtin_trap();                                                                      \
    }                                                                                        \
  } while (false)

}  // namespace rivulist::fuzz
