/*
 * Mounts the banner inside the API client context, since the default address comes from it. It
 * then compares the alert's combined text and clicks retry.
 */
#include "components/api_access_error_banner.h"

#include <gtest/gtest.h>

#include "lib/api/api_client.h"
#include "lib/api/use_network.h"
#include "lib/platform/fake_platform.h"
#include "lib/view/renderer.h"

namespace tw {
namespace {

using view::HeadlessDom;

// `textContent` joins the texts of all descendants with no separator, which is why the expected
// strings run together, as in "...the APIAPI: ...".
std::string shown(FakePlatform& platform) { return HeadlessDom::textContent(*platform.getByRole("alert")); }

TEST(ApiAccessErrorBanner, ShowsMessageAddressDetailAndRetry) {
  FakePlatform platform;
  api::ApiClient client(platform, makeApiBases("https://api.example.test/api", ""));
  view::Renderer renderer(platform);
  int retries = 0;
  auto mount = [&](ApiAccessErrorBannerProps props) {
    renderer.mount(api::kApiClientContext.provide(
        &client, view::component<ApiAccessErrorBannerProps>(ApiAccessErrorBanner, props)));
  };

  // Address `std::nullopt`, so the banner falls back to the client's base URL, and the test builds
  // its expected text from `client.apiBaseUrl()`.
  mount({"No access to the API", std::nullopt, "Could not resolve host", [&] { ++retries; }, "Retry"});
  EXPECT_EQ(shown(platform), "No access to the APIAPI: " + client.apiBaseUrl() + "Could not resolve hostRetry");
  platform.click(platform.getByRole("button", "Retry"));
  EXPECT_EQ(retries, 1);

  // "failed", an empty detail and one equal to the message are not repeated; no label, no button.
  for (const char* detail : {"failed", "", "No access to the API"}) {
    // An explicit address and an empty retry label: the banner shows only the message and address
    // lines, even though a callback is given.
    mount({"No access to the API", "https://api.example.test/api", detail, [] {}, ""});
    EXPECT_EQ(shown(platform), "No access to the APIAPI: https://api.example.test/api") << detail;
  }
}

}  // namespace
}  // namespace tw
