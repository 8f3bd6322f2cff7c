// Duplicate removal on unsorted lists, the case of found paths before any sort: every hash match
// is confirmed by comparing the strings, and the cost should stay linear in the list's length.
// Half of each list repeats names that came before it, in a shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/PackedNames.h"
#include "base/StrList.h"

namespace {

std::vector<std::string> Names(int64_t count) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const int64_t id = i % 2 == 0 ? i : i / 2;  // every odd position repeats an earlier name
    names.push_back("/usr/local/share/korvane-bench/dir" + std::to_string(id % 50) + "/File" +
                    std::to_string(id));
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(7));
  return names;
}

template <bool caseSensitive>
void StrListRemoveDuplicates(benchmark::State& state) {
  const auto names = Names(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TZKStrList list;
    for (const auto& n : names) list.Add(n);
    state.ResumeTiming();
    benchmark::DoNotOptimize(list.RemoveDuplicates(caseSensitive));
  }
  state.SetComplexityN(state.range(0));
}

void PackedNamesRemoveDuplicates(benchmark::State& state) {
  const auto names = Names(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TPackedNames list;
    for (const auto& n : names) list.Add(n);
    state.ResumeTiming();
    benchmark::DoNotOptimize(list.RemoveDuplicates());
  }
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(StrListRemoveDuplicates<true>)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(StrListRemoveDuplicates<false>)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(PackedNamesRemoveDuplicates)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
