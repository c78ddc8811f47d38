/*
 * Renders the API-access alert from its props. When no address is given it falls back to the base
 * URL from `api::useApiBaseUrl`, and it adds the detail line and the retry button only when each
 * has something to add.
 */
#include "components/api_access_error_banner.h"

#include "lib/api/use_network.h"

namespace tw {

using namespace tw::view;

bool showsBannerDetail(const std::string& detail, const std::string& message) {
  // The detail is shown only when it is non-empty, is not the literal "failed", and differs from
  // the message. A detail equal to the message would just print the same text twice.
  return !detail.empty() && detail != "failed" && detail != message;
}

Element ApiAccessErrorBanner(const ApiAccessErrorBannerProps& props) {
  std::string address = props.address.value_or(api::useApiBaseUrl());
  // An empty address is replaced by a fixed placeholder character, so the line never ends in a
  // bare "API: ".
  if (address.empty()) address = "\xE2\x80\x94";
  const bool withDetail = showsBannerDetail(props.detail, props.message);
  // A retry button needs both a callback and a label; either one alone shows no button.
  const bool withRetry = props.onRetry && !props.retryLabel.empty();
  return h("div", cls(props.compact ? "api-banner api-banner-compact" : "api-banner"), role("alert"),
           h("p", cls("api-banner-message"), props.message), h("p", cls("api-banner-address"), "API: " + address),
           withDetail ? h("p", cls("api-banner-detail"), props.detail) : empty(),
           withRetry ? h("button", cls("api-banner-retry"), onClick(props.onRetry), props.retryLabel) : empty());
}

}  // namespace tw
