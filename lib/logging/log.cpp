#include "lib/logging/log.h"

#include <stdexcept>

namespace tw {

namespace {
std::string line(const std::string& scope, const std::string& message) {
  return "[Tallywise:" + scope + "] " + message;
}
}  // namespace

void logWarn(Environment& environment, const std::string& scope, const std::string& message,
             const std::string& detail) {
  environment.log(LogLevel::Warn, line(scope, detail.empty() ? message : message + " " + detail));
}

void logError(Environment& environment, const std::string& scope, const std::string& error) {
  environment.log(LogLevel::Error, line(scope, error));
}

void logError(Environment& environment, const std::string& scope, std::exception_ptr error) {
  logError(environment, scope, describeError(error));
}

std::string describeError(std::exception_ptr error) {
  if (!error) return "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace tw
