#include "components/api_access_error_banner.h"

#include "lib/app/services.h"

namespace tw {

using namespace tw::view;

bool showsBannerDetail(const std::string& detail, const std::string& message) {
  return !detail.empty() && detail != "failed" && detail != message;
}

Element ApiAccessErrorBanner(const ApiAccessErrorBannerProps& props) {
  AppServices& services = useServices();
  std::string address = props.address.value_or(services.api.apiBaseUrl());
  if (address.empty()) address = "\xE2\x80\x94";
  Children lines{h("p", {cls("api-banner-message")}, {text(props.message)}),
                 h("p", {cls("api-banner-address")}, {text("API: " + address)})};
  if (showsBannerDetail(props.detail, props.message)) {
    lines.push_back(h("p", {cls("api-banner-detail")}, {text(props.detail)}));
  }
  if (props.onRetry && !props.retryLabel.empty()) {
    lines.push_back(h("button", {cls("api-banner-retry"), onClick(props.onRetry)}, {text(props.retryLabel)}));
  }
  return h("div", {cls(props.compact ? "api-banner api-banner-compact" : "api-banner"), role("alert")}, std::move(lines));
}

}  // namespace tw
