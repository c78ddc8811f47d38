/*
 * Declares Alerts, a copyable value that remembers one platform by pointer and offers the three
 * alert calls with the same defaults as alerts.h.
 */
#pragma once
// The alerts (alerts.h) as a component raises them, without holding the platform.
#include <functional>
#include <optional>
#include <string>

namespace tw {

class Platform;

class Alerts {
 public:
  explicit Alerts(Platform& platform) : platform_(&platform) {}

  void ok(const std::string& title, const std::string& message, const std::string& okLabel = "OK",
          std::function<void()> onOk = {}) const;
  void confirm(const std::string& title, const std::string& message, std::optional<std::string> cancelLabel,
               std::optional<std::string> okLabel, std::function<void()> onConfirm,
               const std::string& style = "destructive") const;
  void message(const std::string& title, const std::optional<std::string>& message = {}) const;

  // Two Alerts are equal when they point to the same platform.
  bool operator==(const Alerts&) const = default;

 private:
  // Not owned; it is set once, in the constructor.
  Platform* platform_;
};

Alerts useAlerts();

}  // namespace tw
