#pragma once
// The messages between the page and its host (the desktop shell, or the page itself in an
// ordinary browser), and the table of operations that carries them (native_operations.def).
// Small bytes (a response body's chunks) travel as base64 text inside the JSON; a request's body
// leaves the module beside the JSON text as the call's binary payload, since a ledger upload is
// tens of megabytes that base64 and JSON would encode, escape, parse and decode again in one turn
// of the page. (web/native.js hands it to fetch as it is, and to the shell's channel, which takes
// JSON-like values only, as base64 written a slice at a time.)
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lib/core/http_headers.h"
#include "lib/protocol/errors.h"
#include "lib/protocol/fields.h"

namespace tw::protocol {

// The longest short text (a method, a status text, a button label, a token) a side takes from the
// other; the host checks sizes itself, this only keeps a confused one from handing over unbounded text.
inline constexpr std::size_t kMaxNativeTextBytes = 64u << 10;

// The largest body a request may carry: room for a ledger of several hundred thousand
// transactions (100,000 make about 30 MB). The desktop shell's bridge sends none larger.
inline constexpr std::size_t kMaxRequestBodyBytes = 128u << 20;

// One request for the host's HTTP bridge. Redirects are never followed by the front end. Read
// strictly, as a host must: every header is a [name, value] pair of strings (a header dropped
// unseen would change the request), and a body sent inline is at most kMaxRequestBodyBytes.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;  // raw bytes, the call's payload; none is sent when empty
  int maxRedirections = 0;
  // Gzip the body on the way out when the host can (`Content-Encoding: gzip`); on the wire only
  // when set, and a host that does not know it sends the body as it is.
  bool compressBody = false;

  static Decoded<HttpRequest> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const HttpRequest&) const = default;
};

// The identity of a started request; after its head has arrived, that of its response body too.
// On the wire a whole number from 0 to 2^32 - 1; any other is refused, never wrapped or clamped
// into another request's identity.
struct HttpRequestRef {
  std::uint32_t rid = 0;

  static Decoded<HttpRequestRef> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const HttpRequestRef&) const = default;
};

struct HttpResponseHead {
  std::uint32_t bodyId = 0;  // identity of the response body, for reads and the release
  int status = 0;
  std::string statusText;
  std::string url;
  HttpHeaders headers;

  static Decoded<HttpResponseHead> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const HttpResponseHead&) const = default;
};

// The next piece of a response body; none at its end.
struct HttpBodyChunk {
  std::optional<std::string> bytes;

  static Decoded<HttpBodyChunk> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const HttpBodyChunk&) const = default;
};

// A native message dialog: one or two buttons, the first being the confirming (default) one and
// the second the cancelling one.
struct MessageDialog {
  std::optional<std::string> title;
  std::string message;
  std::vector<std::string> buttons;

  static Decoded<MessageDialog> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const MessageDialog&) const = default;
};

// The label of the button the user pressed.
struct PressedButton {
  std::string label;

  static constexpr std::string_view kJsonName = "A dialog answer";
  static constexpr auto kFields = std::tuple{field("pressed", &PressedButton::label, kMaxNativeTextBytes)};
  static Decoded<PressedButton> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const PressedButton&) const = default;
};

// The refresh token in the system keychain, as read: absent is not an error. On the wire it is
// the bare string, or null.
struct StoredToken {
  std::optional<std::string> token;

  static Decoded<StoredToken> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const StoredToken&) const = default;
};

// What to keep in the keychain; none deletes the token. On the wire the token is always there,
// as a string or null: an update that forgot it is refused rather than read as a deletion.
struct TokenUpdate {
  std::optional<std::string> token;

  static constexpr std::string_view kJsonName = "A token update";
  static constexpr auto kFields = std::tuple{field("token", &TokenUpdate::token, kMaxNativeTextBytes).writtenAsNull()};
  static Decoded<TokenUpdate> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const TokenUpdate&) const = default;
};

struct NoArguments {
  static Decoded<NoArguments> fromJson(const Json&);
  Json toJson() const;
  bool operator==(const NoArguments&) const = default;
};

// Operations that only report success; whatever the host answers is ignored.
struct NoAnswer {
  static Decoded<NoAnswer> fromJson(const Json&);
  Json toJson() const;
  bool operator==(const NoAnswer&) const = default;
};

// The binary payload that an operation's arguments carry beside their JSON text, and how the
// receiving side puts it back. Only a request's body is one.
template <class Arguments>
std::string_view payloadOf(const Arguments&) {
  return {};
}
inline std::string_view payloadOf(const HttpRequest& request) { return request.body; }
template <class Arguments>
void attachPayload(Arguments&, std::string) {}
inline void attachPayload(HttpRequest& request, std::string payload) {
  if (!payload.empty()) request.body = std::move(payload);
}

// ---- the operation table ----

enum class NativeOperation : std::uint8_t {
#define TW_NATIVE_OPERATION(call, wire, service, permission, Arguments, Answer, what) call,
#include "lib/protocol/native_operations.def"
#undef TW_NATIVE_OPERATION
};

struct NativeOperationInfo {
  NativeOperation operation;
  std::string_view op;          // as the page names it
  std::string_view service;     // the host service that answers it
  std::string_view permission;  // what a window must be granted to call it
  std::string_view what;        // what it does, for people reading a refusal
};

inline constexpr std::array kNativeOperations{
#define TW_NATIVE_OPERATION(call, wire, service, permission, Arguments, Answer, what) \
  NativeOperationInfo{NativeOperation::call, wire, service, permission, what},
#include "lib/protocol/native_operations.def"
#undef TW_NATIVE_OPERATION
};

constexpr const NativeOperationInfo& describe(NativeOperation operation) {
  return kNativeOperations[static_cast<std::size_t>(operation)];
}

// The operation the page calls `op`, if there is one.
constexpr std::optional<NativeOperation> findNativeOperation(std::string_view op) {
  for (const auto& info : kNativeOperations)
    if (info.op == op) return info.operation;
  return std::nullopt;
}

// The argument and answer types of each operation, for the typed calls and the hosts.
template <NativeOperation>
struct NativeSignature;
#define TW_NATIVE_OPERATION(call, wire, service, permission, ArgumentType, AnswerType, what) \
  template <>                                                                                \
  struct NativeSignature<NativeOperation::call> {                                            \
    using Arguments = ArgumentType;                                                          \
    using Answer = AnswerType;                                                               \
  };
#include "lib/protocol/native_operations.def"
#undef TW_NATIVE_OPERATION

}  // namespace tw::protocol
