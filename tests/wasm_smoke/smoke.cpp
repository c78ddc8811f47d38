// Runs a few of the front end's behaviours inside WebAssembly under Node: what differs between
// the two builds (exceptions, coroutines, the libc++) shows here and nowhere in the native tests.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/application.h"
#include "lib/core/task.h"
#include "lib/navigation/navigation.h"
#include "lib/platform/fake_platform.h"
#include "lib/settings/display_settings.h"
#include "routes/_layout.h"
#include "routes/route_table.h"

namespace {

// Counts failed checks, and main turns any non-zero count into exit status 1.
int failures = 0;

// Prints one "ok" or "not ok" line per check and records the failure without stopping, so every
// check runs.
void check(bool ok, const char* what) {
  std::printf("%s - %s\n", ok ? "ok" : "not ok", what);
  if (!ok) ++failures;
}

// A component that throws while rendering, to see an exception cross the WebAssembly build into
// the error boundary.
tw::view::Element Throwing(const tw::view::NoProps&) { throw std::runtime_error("thrown inside wasm"); }

// Suspends until task a resolves, then returns its value plus b.
tw::Task<int> addLater(tw::Task<int> a, int b) { co_return (co_await a) + b; }

}  // namespace

int main() {
  {
    tw::FakePlatform platform;
    platform.setLocation("/no/such/place");
    tw::Application app(platform);
    app.start();
    platform.runUntilIdle();
    check(platform.hasText("Oops!"), "an unknown path shows the not-found screen");
  }
  {
    tw::FakePlatform platform;
    tw::Application app(platform);
    app.start();
    platform.runUntilIdle();
    check(platform.locationPath() == "/welcome", "a signed-out start lands on the welcome route");
  }
  {
    using namespace tw::view;
    tw::FakePlatform platform;
    tw::nav::Router router(platform, tw::routes::routeSources(), tw::routes::notFoundRouteIndex());
    tw::DisplaySettings settings(platform);
    Renderer renderer(platform);
    // Throwing sits under RootErrorBoundary, inside the display-settings, i18n and navigation
    // providers. The check expects both the boundary's message and the exception's own text on
    // screen.
    renderer.mount(tw::kDisplaySettingsContext.provide(
        &settings,
        component<ChildProps>(tw::SettingsI18nProvider,
                              {tw::nav::navigationProvider(router, component<ChildProps>(tw::routes::RootErrorBoundary,
                                                                                         {component(Throwing)}))})));
    check(platform.hasText("Something went wrong") && platform.hasText("thrown inside wasm"),
          "a screen that throws reaches the error boundary");
  }
  {
    // The Deferred keeps the operand unresolved, so the first check sees the coroutine suspended.
    // Resolving 40 resumes it, and the result is 40 + 2 = 42.
    tw::Deferred<int> later;
    auto sum = addLater(later.task(), 2);
    check(!sum.done(), "a coroutine waits for its operand");
    later.resolve(40);
    check(sum.done() && sum.result() == 42, "a coroutine resumes with the value");
  }
  // One summary line after the per-check lines, then an exit status of 1 if any check failed.
  std::printf("%s\n", failures ? "wasm smoke: FAILED" : "wasm smoke: passed");
  return failures ? 1 : 0;
}
