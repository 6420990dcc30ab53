// Micro-benchmarks of the per-track work: building sort keys, lowering them,
// comparing them, and sorting one folder's tracks as the builder does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/LowerUtf8.h"
#include "playlist/TrackOrder.h"

namespace {

// Builds its track names before the timed loop of each benchmark, so only the calls into the
// playlist functions, and the small loops around them, are measured. Each BENCHMARK line registers
// the function above it, and the main that the last macro defines runs those chosen on the command
// line. Rates are reported per name, per byte or per compared pair, depending on the benchmark.
constexpr std::string_view kWords[] = {"Blue",   "night", "River", "Échoes", "sun",   "Ångström", "Lights",
                                       "Дорога", "Stone", "the",   "Heart",  "Città", "Ωmega",    "fire"};
// Keeps the length and order of kWords: with the fixed seed both lists draw the same positions, so
// the two LowerUtf8 benchmarks differ only in the letters they lower.
constexpr std::string_view kAsciiWords[] = {"Blue",   "night", "River", "Echoes", "sun",   "Angstrom", "Lights",
                                            "Doroga", "Stone", "the",   "Heart",  "Citta", "Omega",    "fire"};

// Names shaped like a ripped album's, from a fixed seed so runs compare.
template <std::size_t N>
std::vector<std::string> TrackNames(std::size_t count, const std::string_view (&words)[N]) {
  std::uint64_t state = 42;
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of a generator modulo 2^64 repeat after short periods, so only the top 31 bits
    // are used.
    return static_cast<std::size_t>(state >> 33);
  };
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = std::to_string(next() % 100) + " ";
    // n is drawn once, before the loop, and gives one to four words.
    for (std::size_t w = 0, n = 1 + next() % 4; w < n; ++w) {
      name += words[next() % N];
      name += ' ';
    }
    // The index makes each name unique even when number and words repeat, as in "7 Blue night
    // 12.mp3".
    name += std::to_string(i) + ".mp3";
    names.push_back(std::move(name));
  }
  return names;
}

void BM_TrackSortKey(benchmark::State& state) {
  const auto names = TrackNames(1000, kWords);
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(rivulist::TrackSortKey(name));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_TrackSortKey);

void BM_AppendLoweredTrackSortKey(benchmark::State& state) {
  const auto names = TrackNames(1000, kWords);
  std::string keys;
  for (auto _ : state) {
    // Clearing keeps the buffer's capacity, so later iterations append without growing it again.
    keys.clear();
    for (const std::string& name : names) rivulist::AppendLoweredTrackSortKey(name, keys);
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_AppendLoweredTrackSortKey);

template <std::size_t N>
void LowerNames(benchmark::State& state, const std::string_view (&words)[N]) {
  const auto names = TrackNames(1000, words);
  std::int64_t bytes = 0;
  for (const std::string& name : names) bytes += static_cast<std::int64_t>(name.size());
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(rivulist::LowerUtf8(name));
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
void BM_LowerUtf8_Ascii(benchmark::State& state) { LowerNames(state, kAsciiWords); }
void BM_LowerUtf8_Mixed(benchmark::State& state) { LowerNames(state, kWords); }
BENCHMARK(BM_LowerUtf8_Ascii);
BENCHMARK(BM_LowerUtf8_Mixed);

// Lowers both keys at every call, as its contract says.
void BM_CompareTrackKeys(benchmark::State& state) {
  std::vector<std::string> keys;
  for (const std::string& name : TrackNames(1000, kWords)) keys.push_back(rivulist::TrackSortKey(name));
  for (auto _ : state) {
    for (std::size_t i = 1; i < keys.size(); ++i) {
      benchmark::DoNotOptimize(rivulist::CompareTrackKeys(keys[i - 1], keys[i]));
    }
  }
  // Neighbours are compared, so 1000 keys make 999 comparisons an iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size() - 1));
}
BENCHMARK(BM_CompareTrackKeys);

// One folder's sort the builder's way: keys lowered once, then compared.
void BM_SortFolder(benchmark::State& state) {
  const auto names = TrackNames(static_cast<std::size_t>(state.range(0)), kWords);
  std::vector<std::string> lowered;
  for (const std::string& name : names) {
    lowered.emplace_back();
    rivulist::AppendLoweredTrackSortKey(name, lowered.back());
  }
  std::vector<std::size_t> order(names.size());
  for (auto _ : state) {
    // The order is reset each time, or every iteration after the first would sort input already in
    // order. The reset is timed too, but the strings themselves never move.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return rivulist::TrackComesFirst(lowered[a], names[a], lowered[b], names[b]);
    });
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Each Arg arrives as state.range(0), the number of tracks in the folder.
BENCHMARK(BM_SortFolder)->Arg(12)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
