#pragma once
// The log (log.h) bound to where its lines go, for code that must not hold the rest of the
// platform: screens and components get one from view::useLogger().
#include <string>

#include "lib/core/result.h"

namespace tw {

class Environment;

class Logger {
 public:
  explicit Logger(Environment& environment) : environment_(&environment) {}

  void error(const std::string& scope, const std::string& message) const;
  void error(const std::string& scope, const Error& error) const;
  void warn(const std::string& scope, const std::string& message, const std::string& detail = {}) const;
  // "[Tallywise:<scope>] <message>" on the developer console only; the log sink never sees it.
  void debug(const std::string& scope, const std::string& message) const;

  bool operator==(const Logger&) const = default;

 private:
  Environment* environment_;
};

}  // namespace tw
