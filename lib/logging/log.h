#pragma once
// Diagnostic log lines: "[Tallywise:<scope>] message". Errors and warnings also go to the
// server's client-log queue once that exists; until then they reach the console only.
#include <exception>
#include <string>

#include "lib/platform/platform.h"

namespace tw {

void logWarn(Platform& platform, const std::string& scope, const std::string& message, const std::string& detail = {});
void logError(Platform& platform, const std::string& scope, const std::string& error);
void logError(Platform& platform, const std::string& scope, std::exception_ptr error);
std::string describeError(std::exception_ptr error);

}  // namespace tw
