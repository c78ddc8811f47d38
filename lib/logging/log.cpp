/*
 * Turns failures of any shape (exception pointers, error values, JSON values) into a
 * FormattedError and writes each through emit. emit puts one prefixed line on the environment's
 * console and, when a sink is installed, hands it a structured record. Every logError overload
 * ends in the FormattedError one, so both outputs are built in one place.
 */
#include "lib/logging/log.h"

#include <typeinfo>

#include "lib/protocol/json.h"

namespace tw {

namespace {

void emit(Environment& environment, LogLevel level, const std::string& scope, std::string message,
          std::optional<std::string> detail) {
  std::string line = "[Tallywise:" + scope + "] " + message;
  // Only warnings append the detail to the console line; an error's stack reaches only the sink
  // record, which keeps message and detail apart and has no prefix.
  if (detail && level == LogLevel::Warn) line += " " + *detail;
  environment.log(level, line);
  if (LogSink* sink = environment.logSink()) sink->record({level, scope, std::move(message), std::move(detail)});
}

}  // namespace

FormattedError formatUnknownError(std::exception_ptr error) {
  // A null pointer reads "unknown error", and so does a thrown value that is not a std::exception
  // (the catch-all below).
  if (!error) return {"unknown error", std::nullopt};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::string text = e.what();
    // An empty what() falls back to the type name from typeid, whose spelling is
    // implementation-defined.
    return {text.empty() ? typeid(e).name() : std::move(text), std::nullopt};
  } catch (...) {
    return {"unknown error", std::nullopt};
  }
}

FormattedError formatUnknownError(const Error& error) {
  // Code "E1" with message "bad" gives "E1: bad"; an empty code leaves the message alone.
  return {error.code.empty() ? error.message : error.code + ": " + error.message, std::nullopt};
}

FormattedError formatUnknownError(const nlohmann::json& value) {
  if (value.is_object()) {
    const auto message = value.find("message");
    if (message != value.end()) {
      const std::string text = message->is_string() ? message->get<std::string>() : protocol::dumpJson(*message);
      const auto code = value.find("code");
      FormattedError out;
      // A null code counts as absent; a code that is not text is written as JSON, so
      // {"code":404,"message":"x"} gives "404: x".
      if (code != value.end() && !code->is_null())
        out.message = (code->is_string() ? code->get<std::string>() : protocol::dumpJson(*code)) + ": " + text;
      else
        out.message = text;
      if (const auto stack = value.find("stack"); stack != value.end() && stack->is_string())
        out.stack = stack->get<std::string>();
      return out;
    }
  }
  return {protocol::dumpJson(value), std::nullopt};
}

void logError(Environment& environment, const std::string& scope, const std::string& message) {
  emit(environment, LogLevel::Error, scope, message, std::nullopt);
}

void logError(Environment& environment, const std::string& scope, const Error& error) {
  logError(environment, scope, formatUnknownError(error));
}

void logError(Environment& environment, const std::string& scope, std::exception_ptr error) {
  logError(environment, scope, formatUnknownError(error));
}

void logError(Environment& environment, const std::string& scope, const FormattedError& error) {
  emit(environment, LogLevel::Error, scope, error.message, error.stack);
}

void logWarn(Environment& environment, const std::string& scope, const std::string& message,
             const std::string& detail) {
  // An empty detail becomes no detail, so nothing is appended to the line.
  emit(environment, LogLevel::Warn, scope, message, detail.empty() ? std::nullopt : std::optional(detail));
}

std::string describeError(std::exception_ptr error) { return formatUnknownError(error).message; }

Subscription installGlobalErrorHandlers(Environment& environment) {
  // The handler holds a reference to environment, so it must outlive the subscription; an empty
  // stack is passed as none.
  return environment.globalErrors().subscribe([&environment](const GlobalError& error) {
    const bool rejection = error.kind == GlobalError::Kind::UnhandledRejection;
    logError(environment, rejection ? "unhandledrejection" : "window.error",
             FormattedError{error.message, error.stack.empty() ? std::nullopt : std::optional(error.stack)});
  });
}

}  // namespace tw
