#pragma once
// The alert shown when the API cannot be reached: the message, the address tried, the detail
// and an optional retry button. Used by the sign-in screens and the ledger load-error banner.
#include <functional>
#include <optional>
#include <string>

#include "lib/view/element.h"

namespace tw {

struct ApiAccessErrorBannerProps {
  std::string message;
  std::optional<std::string> address;  // default: the API base in use
  std::string detail;
  std::function<void()> onRetry;
  std::string retryLabel;
  bool compact = false;  // a card instead of the full-width form
};

view::Element ApiAccessErrorBanner(const ApiAccessErrorBannerProps& props);

// Whether the detail line is worth showing beside the message.
bool showsBannerDetail(const std::string& detail, const std::string& message);

}  // namespace tw
