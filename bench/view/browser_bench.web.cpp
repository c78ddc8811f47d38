// The view benchmarks in the browser: the common framework benchmark's table operations, and the
// 10,000-row list with single-row updates. Each call is a full pass of render, diff, patch buffer
// and DOM application.
#include <emscripten/emscripten.h>

#include <memory>
#include <string>

#include "bench/view/bench_list.h"
#include "bench/view/bench_table.h"
#include "lib/platform/web_platform.h"
#include "lib/view/renderer.h"

namespace {

struct BenchPage {
  tw::WebPlatform platform;
  std::unique_ptr<tw::view::Renderer> renderer;
};

BenchPage& page() {
  static BenchPage instance;
  return instance;
}

// Replaces whatever is mounted (its document nodes go too).
void remount(tw::view::Element root) {
  auto& p = page();
  if (p.renderer) p.renderer->unmount();
  p.renderer.reset();
  p.renderer = std::make_unique<tw::view::Renderer>(p.platform);
  p.renderer->mount(std::move(root));
}

template <class Operation>
void render(Operation operation) {
  page().renderer->batch(operation);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void bench_table_mount() { remount(tw::bench::benchTable()); }
EMSCRIPTEN_KEEPALIVE void bench_table_create(int rows) {
  render([&] { tw::bench::tableCreate(static_cast<std::size_t>(rows)); });
}
EMSCRIPTEN_KEEPALIVE void bench_table_append(int rows) {
  render([&] { tw::bench::tableAppend(static_cast<std::size_t>(rows)); });
}
EMSCRIPTEN_KEEPALIVE void bench_table_update_every_10th() { render(tw::bench::tableUpdateEvery10th); }
EMSCRIPTEN_KEEPALIVE void bench_table_swap_rows() { render(tw::bench::tableSwapRows); }
EMSCRIPTEN_KEEPALIVE void bench_table_clear() { render(tw::bench::tableClear); }
EMSCRIPTEN_KEEPALIVE void bench_table_time_changes(int on) { tw::bench::tableTimeChanges(on != 0); }
EMSCRIPTEN_KEEPALIVE double bench_table_last_change_ms() { return tw::bench::tableLastChangeMs(); }

EMSCRIPTEN_KEEPALIVE void bench_mount(int rows) { remount(tw::bench::benchList(static_cast<std::size_t>(rows))); }

EMSCRIPTEN_KEEPALIVE void bench_update_one(int i) {
  render([&] { tw::bench::relabelRow(static_cast<std::size_t>(i) * 7919u, "Edited " + std::to_string(i)); });
}

EMSCRIPTEN_KEEPALIVE void bench_update_in_place(int i) {
  render([&] { tw::bench::relabelRowInPlace(static_cast<std::size_t>(i) * 7919u, "Edited " + std::to_string(i)); });
}

EMSCRIPTEN_KEEPALIVE void bench_append_remove() {
  render(tw::bench::appendRow);
  render(tw::bench::removeFirstRow);
}

// The events and timers of the page glue land here too; the benchmark needs none of them but
// the glue calls them.
EMSCRIPTEN_KEEPALIVE void tw_timer_fired(std::uint32_t id) { page().platform.timerFired(id); }
EMSCRIPTEN_KEEPALIVE void tw_run_posted() { page().platform.runPosted(); }

}  // extern "C"
