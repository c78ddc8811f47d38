#pragma once
// What the front end learns of the device and the page: connectivity, visibility, languages,
// appearance, randomness, and where its diagnostic lines go.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/core/signal.h"

namespace tw {

enum class LogLevel { Debug, Info, Warn, Error };

// One logged failure, structured, for whatever keeps records besides the console.
struct LogRecord {
  LogLevel level = LogLevel::Error;
  std::string scope;
  std::string message;
  std::optional<std::string> detail;  // a stack trace, or what else explains the message
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void record(const LogRecord& record) = 0;
};

// An error that escaped everything: an uncaught exception or trap, or a rejected promise of the
// page. The page reports them; the front end logs them.
struct GlobalError {
  enum class Kind { Uncaught, UnhandledRejection } kind = Kind::Uncaught;
  std::string message;
  std::string stack;
};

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
  // One line on the developer console.
  virtual void log(LogLevel level, const std::string& line) = 0;
  virtual Signal<GlobalError>& globalErrors() = 0;

  // Where log records go besides the console (the client-log queue), once one is installed.
  // The installer removes it before it ends.
  void setLogSink(LogSink* sink) { logSink_ = sink; }
  LogSink* logSink() const { return logSink_; }

 private:
  LogSink* logSink_ = nullptr;
};

}  // namespace tw
