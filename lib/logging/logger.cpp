/*
 * Forwards errors and warnings to the free logging functions with the bound environment, so they
 * reach console and sink; debug writes its prefixed line straight to the console instead.
 */
#include "lib/logging/logger.h"

#include "lib/logging/log.h"

namespace tw {

void Logger::error(const std::string& scope, const std::string& message) const {
  logError(*environment_, scope, message);
}

void Logger::error(const std::string& scope, const Error& error) const { logError(*environment_, scope, error); }

void Logger::warn(const std::string& scope, const std::string& message, const std::string& detail) const {
  logWarn(*environment_, scope, message, detail);
}

void Logger::debug(const std::string& scope, const std::string& message) const {
  environment_->log(LogLevel::Debug, "[Tallywise:" + scope + "] " + message);
}

}  // namespace tw
