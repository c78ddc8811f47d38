// Native services the page reaches through the message channel. The channel checks each call
// against the permission table (permissions.h) for the window it came from, reads its arguments
// as the operation's protocol type (lib/protocol/native.h, the type the front end writes them
// with), then hands them to the service named there. Services are registered in a fixed order:
// the HTTP bridge, the message dialog service, then the keychain commands.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/protocol/json.h"
#include "lib/protocol/native.h"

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

// The reply to an operation, which answers only with the operation's answer type, written by its
// toJson: the page reads it with the same type's fromJson.
template <class Answer>
class TypedReply {
 public:
  explicit TypedReply(Reply reply) : reply_(std::move(reply)) {}

  void resolve(const Answer& answer) { reply_.resolve(answer.toJson()); }
  void reject(std::string message) { reply_.reject(std::move(message)); }
  [[nodiscard]] bool pending() const { return reply_.pending(); }

 private:
  Reply reply_;
};

// One handler per operation of the table, each given the operation's arguments as read; a
// service overrides those that the permission table routes to it.
class NativeService {
 public:
  virtual ~NativeService() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;  // the permission table's service name

#define TW_NATIVE_OPERATION(call, wire, service, permission, Arguments, Answer, what) \
  virtual void call(protocol::Arguments arguments, TypedReply<protocol::Answer> reply);
#include "lib/protocol/native_operations.def"
#undef TW_NATIVE_OPERATION
};

using NativeServices = std::vector<std::unique_ptr<NativeService>>;

// Reads `args` (a JSON object) as the arguments of `operation` and hands them to the service's
// handler for it. Arguments that do not read are rejected "<op>: <the first problem>", naming
// the member and what it must be, and the service never sees them.
void dispatch(NativeService& service, protocol::NativeOperation operation, const Json& args, Reply reply);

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
