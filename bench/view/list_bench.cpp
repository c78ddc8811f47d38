// The view layer on a 10,000-row list, natively: the diff, the patch buffer and the headless
// document that applies it.
#include <benchmark/benchmark.h>

#include "bench/view/bench_list.h"
#include "lib/platform/fake_platform.h"
#include "lib/view/renderer.h"

namespace {

constexpr std::size_t kRows = 10000;

void BM_MountList(benchmark::State& state) {
  for (auto _ : state) {
    tw::FakePlatform platform;
    tw::view::Renderer renderer(platform);
    renderer.mount(tw::bench::benchList(kRows));
    benchmark::DoNotOptimize(platform.dom().root());
  }
}
BENCHMARK(BM_MountList)->Unit(benchmark::kMillisecond);

// Edits one row per iteration, through `relabel`, and renders the change.
void updateRows(benchmark::State& state, void (*relabel)(std::size_t, const std::string&)) {
  tw::FakePlatform platform;
  tw::view::Renderer renderer(platform);
  renderer.mount(tw::bench::benchList(kRows));
  std::size_t i = 0;
  for (auto _ : state) {
    relabel(i * 7919, "Edited " + std::to_string(i));
    renderer.flush();
    ++i;
  }
  state.counters["patch_commands"] = static_cast<double>(renderer.lastPatchCommandCount());
}

// The list re-renders and the keyed diff finds the one changed row among 10,000.
void BM_UpdateOneRow(benchmark::State& state) { updateRows(state, tw::bench::relabelRow); }
BENCHMARK(BM_UpdateOneRow)->Unit(benchmark::kMicrosecond);

// The row holds its own state: only that row renders.
void BM_UpdateOneRowInPlace(benchmark::State& state) { updateRows(state, tw::bench::relabelRowInPlace); }
BENCHMARK(BM_UpdateOneRowInPlace)->Unit(benchmark::kMicrosecond);

void BM_AppendAndRemoveRow(benchmark::State& state) {
  tw::FakePlatform platform;
  tw::view::Renderer renderer(platform);
  renderer.mount(tw::bench::benchList(kRows));
  for (auto _ : state) {
    tw::bench::appendRow();
    renderer.flush();
    tw::bench::removeFirstRow();
    renderer.flush();
  }
}
BENCHMARK(BM_AppendAndRemoveRow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
