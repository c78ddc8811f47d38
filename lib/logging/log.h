#pragma once
// Diagnostic log lines: "[Tallywise:<scope>] message". Errors and warnings also go to the
// server's client-log queue once that exists; until then they reach the console only.
#include <exception>
#include <string>

#include "lib/platform/environment.h"

namespace tw {

void logWarn(Environment& environment, const std::string& scope, const std::string& message,
             const std::string& detail = {});
void logError(Environment& environment, const std::string& scope, const std::string& error);
void logError(Environment& environment, const std::string& scope, std::exception_ptr error);
std::string describeError(std::exception_ptr error);

}  // namespace tw
