/*
 * Builds the typed native calls: each writes its arguments as JSON text, sends them with their
 * binary payload through NativeChannel::callNative, and reads the answer text as the operation's
 * answer type. The macro and the operation table stamp out one function per operation, and every
 * one of them goes through the single template below. A second httpStart overload takes its body
 * from outside the request.
 */
#include "lib/platform/native_channel.h"

#include "lib/protocol/json.h"

namespace tw::native {
namespace {

// A refusal from the host passes through with its own code and text. An answer that is not JSON,
// or not of the answer type, becomes a NATIVE error prefixed with the operation's wire name.
template <class Answer, class Arguments>
Task<Result<Answer>> call(NativeChannel& channel, NativeOperation operation, const Arguments& arguments,
                          std::string_view payload) {
  std::string argumentsText = protocol::dumpJson(arguments.toJson());
  auto text = co_await channel.callNative(operation, std::move(argumentsText), payload);
  if (!text) co_return text.error();
  // The third argument turns off exceptions, so bad text comes back as a discarded value instead
  // of throwing.
  const auto json = protocol::Json::parse(*text, nullptr, false);
  if (json.is_discarded())
    co_return Error{"NATIVE", std::string(protocol::describe(operation).op) + ": the host's answer is not JSON"};
  auto answer = Answer::fromJson(json);
  if (!answer) {
    co_return Error{"NATIVE", std::string(protocol::describe(operation).op) +
                                  ": unexpected answer from the host: " + answer.error().message};
  }
  co_return std::move(answer).value();
}

}  // namespace

// protocol::payloadOf chooses each operation's payload from its arguments, such as a request's
// body.
#define TW_NATIVE_OPERATION(name, wire, service, permission, Arguments, Answer, what)                         \
  Task<Result<protocol::Answer>> name(NativeChannel& channel, const protocol::Arguments& arguments) {         \
    return call<protocol::Answer>(channel, NativeOperation::name, arguments, protocol::payloadOf(arguments)); \
  }
#include "lib/protocol/native_operations.def"
#undef TW_NATIVE_OPERATION

// The request's own body is not sent. `body` is the payload instead, so the caller must keep it
// alive until the answer.
Task<Result<protocol::HttpRequestRef>> httpStart(NativeChannel& channel, const protocol::HttpRequest& request,
                                                 std::string_view body) {
  return call<protocol::HttpRequestRef>(channel, NativeOperation::httpStart, request, body);
}

}  // namespace tw::native
