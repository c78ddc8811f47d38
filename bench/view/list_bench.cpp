// The view layer natively: the diff, the patch buffer and the headless document that applies it.
// First a 10,000-row list with row-local edits, then the common framework benchmark's table
// operations.
#include <benchmark/benchmark.h>

#include "bench/view/bench_list.h"
#include "bench/view/bench_table.h"
#include "lib/platform/fake_platform.h"
#include "lib/view/renderer.h"

namespace {

// Row count for the list benchmarks; the index sequence in `updateRows` quickly passes it (7919,
// 15838, ...), and how an index beyond the list is handled is up to the relabel function.
constexpr std::size_t kRows = 10000;

// Each iteration builds a fresh platform and renderer, so the time includes their construction and
// mounting all `kRows` rows.
void BM_MountList(benchmark::State& state) {
  for (auto _ : state) {
    tw::FakePlatform platform;
    tw::view::Renderer renderer(platform);
    renderer.mount(tw::bench::benchList(kRows));
    // Keeps the mounted tree observable so the mount is not optimised away.
    benchmark::DoNotOptimize(platform.dom().root());
  }
}
BENCHMARK(BM_MountList)->Unit(benchmark::kMillisecond);

// Edits one row per iteration, through `relabel`, and renders the change.
void updateRows(benchmark::State& state, void (*relabel)(std::size_t, const std::string&)) {
  // Mounted once before the loop: only the edit and its flush are timed, and the list keeps every
  // earlier edit.
  tw::FakePlatform platform;
  tw::view::Renderer renderer(platform);
  renderer.mount(tw::bench::benchList(kRows));
  std::size_t i = 0;
  for (auto _ : state) {
    // The label embeds `i`, so every flush has a real change to find; the stride 7919 spreads
    // edits over the list instead of hitting neighbours.
    relabel(i * 7919, "Edited " + std::to_string(i));
    renderer.flush();
    ++i;
  }
  // Set after the loop, so it reports the command count of the last flush only, not a total.
  state.counters["patch_commands"] = static_cast<double>(renderer.lastPatchCommandCount());
}

// The list re-renders and the keyed diff finds the one changed row among 10,000.
void BM_UpdateOneRow(benchmark::State& state) { updateRows(state, tw::bench::relabelRow); }
BENCHMARK(BM_UpdateOneRow)->Unit(benchmark::kMicrosecond);

// The row holds its own state: only that row renders.
void BM_UpdateOneRowInPlace(benchmark::State& state) { updateRows(state, tw::bench::relabelRowInPlace); }
BENCHMARK(BM_UpdateOneRowInPlace)->Unit(benchmark::kMicrosecond);

// Appending then removing the first row keeps the list at `kRows` rows across iterations, with
// each change flushed separately.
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

// ---- the table operations --------------------------------------------------------------------

// Times `operation` on a table that `prepare` (untimed) brought into the state it starts from.
template <class Prepare, class Operation>
void tableOperation(benchmark::State& state, Prepare prepare, Operation operation) {
  // Mounted once; `prepare` and `operation` act on table state that persists across iterations.
  tw::FakePlatform platform;
  tw::view::Renderer renderer(platform);
  renderer.mount(tw::bench::benchTable());
  for (auto _ : state) {
    // Timing paused: `prepare` and its flush are excluded, so the measured work starts from the
    // prepared table.
    state.PauseTiming();
    prepare();
    // Flushing here renders the prepared state, so its patch is not charged to the timed flush.
    renderer.flush();
    state.ResumeTiming();
    operation();
    // Inside the timed region: the measurement covers the operation and the render it causes.
    renderer.flush();
  }
  state.counters["patch_commands"] = static_cast<double>(renderer.lastPatchCommandCount());
}

void BM_Table_Create1k(benchmark::State& s) {
  // Clearing first makes the timed create start from an empty table.
  tableOperation(s, tw::bench::tableClear, [] { tw::bench::tableCreate(1000); });
}
void BM_Table_Create10k(benchmark::State& s) {
  tableOperation(s, tw::bench::tableClear, [] { tw::bench::tableCreate(10000); });
}
void BM_Table_Replace1k(benchmark::State& s) {
  // Both steps create 1000 rows, so the timed create replaces a full table rather than filling an
  // empty one.
  tableOperation(
      s, [] { tw::bench::tableCreate(1000); }, [] { tw::bench::tableCreate(1000); });
}
void BM_Table_UpdateEvery10th1k(benchmark::State& s) {
  tableOperation(
      s, [] { tw::bench::tableCreate(1000); }, tw::bench::tableUpdateEvery10th);
}
void BM_Table_UpdateEvery10th10k(benchmark::State& s) {
  tableOperation(
      s, [] { tw::bench::tableCreate(10000); }, tw::bench::tableUpdateEvery10th);
}
void BM_Table_Swap1k(benchmark::State& s) {
  tableOperation(
      s,
      [] {
        // Re-creates only when the count differs, so later iterations swap the table left by the
        // previous swap.
        if (tw::bench::tableRowCount() != 1000) tw::bench::tableCreate(1000);
      },
      tw::bench::tableSwapRows);
}
void BM_Table_Swap10k(benchmark::State& s) {
  tableOperation(
      s,
      [] {
        if (tw::bench::tableRowCount() != 10000) tw::bench::tableCreate(10000);
      },
      tw::bench::tableSwapRows);
}
void BM_Table_Clear1k(benchmark::State& s) {
  // `prepare` refills the table each iteration, so every timed clear removes 1000 rows.
  tableOperation(
      s, [] { tw::bench::tableCreate(1000); }, tw::bench::tableClear);
}
void BM_Table_Clear10k(benchmark::State& s) {
  tableOperation(
      s, [] { tw::bench::tableCreate(10000); }, tw::bench::tableClear);
}
void BM_Table_Append1kTo1k(benchmark::State& s) {
  // Re-created each iteration, so every append starts from 1000 rows and ends with 2000.
  tableOperation(
      s, [] { tw::bench::tableCreate(1000); }, [] { tw::bench::tableAppend(1000); });
}
void BM_Table_Append1kTo10k(benchmark::State& s) {
  tableOperation(
      s, [] { tw::bench::tableCreate(10000); }, [] { tw::bench::tableAppend(1000); });
}
BENCHMARK(BM_Table_Create1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_Create10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_Replace1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_UpdateEvery10th1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_UpdateEvery10th10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_Swap1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_Swap10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_Clear1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_Clear10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_Append1kTo1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_Append1kTo10k)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies `main`, which runs every benchmark registered above.
BENCHMARK_MAIN();
