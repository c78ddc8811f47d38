#pragma once
// Failures of background work are not shown to the user: they are logged under a short dotted
// scope tag ("preferences.push"), as one console line "[Tallywise:<scope>] <message>" and as a
// record for the installed log sink (the client-log queue, which sends them to the server).
#include <exception>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "lib/core/result.h"
#include "lib/platform/environment.h"

namespace tw {

// What a failure says, whatever form it came in.
struct FormattedError {
  std::string message;
  std::optional<std::string> stack;
  bool operator==(const FormattedError&) const = default;
};

// An exception: its text (its type's name when the text is empty).
FormattedError formatUnknownError(std::exception_ptr error);
// An error value: "CODE: message" when it has a code, else the message.
FormattedError formatUnknownError(const Error& error);
// Any JSON value: an object with a "message" reads like an error value (with its "stack" when
// that is text); anything else is its JSON text.
FormattedError formatUnknownError(const nlohmann::json& value);

void logError(Environment& environment, const std::string& scope, const std::string& message);
void logError(Environment& environment, const std::string& scope, const Error& error);
void logError(Environment& environment, const std::string& scope, std::exception_ptr error);
void logError(Environment& environment, const std::string& scope, const FormattedError& error);
void logWarn(Environment& environment, const std::string& scope, const std::string& message,
             const std::string& detail = {});

// The text of an exception, for messages that quote it.
std::string describeError(std::exception_ptr error);

// Logs every uncaught error of the page under "window.error" and every unhandled rejection under
// "unhandledrejection", for as long as the answered subscription lives.
[[nodiscard]] Subscription installGlobalErrorHandlers(Environment& environment);

}  // namespace tw
