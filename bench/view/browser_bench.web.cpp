// The 10,000-row list in the browser: the page mounts it and times single-row updates, each a
// full pass of diff, patch buffer and DOM application.
#include <emscripten/emscripten.h>

#include <memory>
#include <string>

#include "bench/view/bench_list.h"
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

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void bench_mount(int rows) {
  auto& p = page();
  p.renderer = std::make_unique<tw::view::Renderer>(p.platform);
  p.renderer->mount(tw::bench::benchList(static_cast<std::size_t>(rows)));
}

EMSCRIPTEN_KEEPALIVE void bench_update_one(int i) {
  tw::bench::relabelRow(static_cast<std::size_t>(i) * 7919u, "Edited " + std::to_string(i));
  page().renderer->flush();
}

EMSCRIPTEN_KEEPALIVE void bench_update_in_place(int i) {
  tw::bench::relabelRowInPlace(static_cast<std::size_t>(i) * 7919u, "Edited " + std::to_string(i));
  page().renderer->flush();
}

EMSCRIPTEN_KEEPALIVE void bench_append_remove() {
  tw::bench::appendRow();
  page().renderer->flush();
  tw::bench::removeFirstRow();
  page().renderer->flush();
}

// The events and timers of the page glue land here too; the benchmark needs none of them but
// the glue calls them.
EMSCRIPTEN_KEEPALIVE void tw_timer_fired(std::uint32_t id) { page().platform.timerFired(id); }
EMSCRIPTEN_KEEPALIVE void tw_run_posted() { page().platform.runPosted(); }

}  // extern "C"
