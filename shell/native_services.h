// Native services the page reaches through the message channel. The channel checks each call
// against the permission table (permissions.h) for the window it came from, then hands it to the
// service named there. Services are registered in a fixed order: the HTTP bridge, the message
// dialog service, then the keychain commands.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"

namespace tw::shell {

using Json = nlohmann::json;

// Where an answer goes: the web view's reply in the shell, a recorder in tests.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void resolve(std::string json) = 0;
  virtual void reject(std::string message) = 0;
};

// The answer to one call, given at most once. A reply dropped unanswered rejects the call, so a
// page never waits forever on a promise that the shell forgot.
class Reply {
 public:
  explicit Reply(std::unique_ptr<ReplySink> sink) : sink_(std::move(sink)) {}
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&& other) noexcept {
    if (this != &other) {
      abandon();
      sink_ = std::move(other.sink_);
    }
    return *this;
  }
  ~Reply() { abandon(); }

  void resolve(const Json& value);
  void reject(std::string message);
  [[nodiscard]] bool pending() const { return sink_ != nullptr; }

 private:
  void abandon();
  std::unique_ptr<ReplySink> sink_;
};

// A sink that calls a function; for tests and for the shell's own plumbing.
[[nodiscard]] Reply replyTo(std::function<void(bool ok, std::string text)> answer);

class NativeService {
 public:
  virtual ~NativeService() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;  // the permission table's service name
  // `args` is always a JSON object; the service validates its fields.
  virtual void call(std::string_view op, const Json& args, Reply reply) = 0;
};

using NativeServices = std::vector<std::unique_ptr<NativeService>>;

// Field readers for the arguments of an operation. Errors read "<op>: <field> must be ...".
namespace args {
[[nodiscard]] Result<std::string> string(std::string_view op, const Json& args, const char* field);
[[nodiscard]] Result<std::optional<std::string>> nullableString(std::string_view op, const Json& args,
                                                                const char* field);
// Absent or null is false: an older page does not send the field.
[[nodiscard]] Result<bool> optionalBoolean(std::string_view op, const Json& args, const char* field);
[[nodiscard]] Result<std::uint32_t> id(std::string_view op, const Json& args, const char* field);
// A value as an error message shows it: scalars as JSON (strings cut short), containers only by
// kind and size, since the page may nest them deeper than any stack.
[[nodiscard]] std::string shown(const Json& value);
}  // namespace args

}  // namespace tw::shell

typedef struct _GtkWindow GtkWindow;

namespace tw::shell {

class HttpScope;

// The services of one window, in registration order, with the platform parts behind them
// (gtk.native_services.cpp). The services go before the parts they use.
class WindowServices {
 public:
  WindowServices(GtkWindow* parent, const HttpScope& scope);
  ~WindowServices();
  WindowServices(const WindowServices&) = delete;
  WindowServices& operator=(const WindowServices&) = delete;

  [[nodiscard]] NativeServices& services();
  // The window's page was replaced: what the old page left open is dropped.
  void pageReplaced();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace tw::shell
