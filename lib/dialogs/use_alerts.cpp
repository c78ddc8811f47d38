/*
 * Implements Alerts by forwarding each call, with the stored platform, to the matching function of
 * alerts.h. useAlerts builds one from the platform the view layer provides.
 */
#include "lib/dialogs/use_alerts.h"

#include <utility>

#include "lib/dialogs/alerts.h"
#include "lib/view/hooks.h"

namespace tw {

void Alerts::ok(const std::string& title, const std::string& message, const std::string& okLabel,
                std::function<void()> onOk) const {
  platformAlertOk(*platform_, title, message, okLabel, std::move(onOk));
}

void Alerts::confirm(const std::string& title, const std::string& message, std::optional<std::string> cancelLabel,
                     std::optional<std::string> okLabel, std::function<void()> onConfirm,
                     const std::string& style) const {
  platformAlertConfirm(*platform_, title, message, std::move(cancelLabel), std::move(okLabel), std::move(onConfirm),
                       style);
}

void Alerts::message(const std::string& title, const std::optional<std::string>& message) const {
  platformAlertMessage(*platform_, title, message);
}

// The result holds a plain pointer to that platform, which must outlive it.
Alerts useAlerts() { return Alerts(view::usePlatform()); }

}  // namespace tw
