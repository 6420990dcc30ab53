#pragma once

#include <cstddef>
#include <cstdint>

namespace rivulist::testing {

// splitmix64: its output is fixed by the seed alone, unlike the standard
// distributions, whose results differ between library versions, so a seed
// names the same tree on every platform and in every run. The benchmark's
// library generator uses it too.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from 0 to n - 1.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

}  // namespace rivulist::testing
