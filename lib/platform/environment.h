#pragma once
// What the front end learns of the device and the page: connectivity, visibility, languages,
// appearance, randomness, and where its diagnostic lines go.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/core/signal.h"

namespace tw {

enum class LogLevel { Debug, Info, Warn, Error };

class Environment {
 public:
  virtual ~Environment() = default;
  virtual bool isOnline() const = 0;
  virtual Signal<bool>& onlineChanged() = 0;
  virtual bool isVisible() const = 0;
  virtual Signal<bool>& visibilityChanged() = 0;
  virtual std::vector<std::string> preferredLanguages() const = 0;
  virtual bool prefersDarkAppearance() const = 0;
  virtual Signal<bool>& appearanceChanged() = 0;
  virtual void randomBytes(std::span<std::uint8_t> out) = 0;
  virtual std::string userAgent() const = 0;
  // Inside the desktop shell, or an ordinary browser page served by the server itself.
  virtual bool inDesktopShell() const = 0;
  virtual void log(LogLevel level, const std::string& line) = 0;
};

}  // namespace tw
