/*
 * Carries a page call from its JSON arguments to a service handler and back. dispatch switches on
 * the operation. decodeAndCall reads the arguments with that operation's protocol type and calls
 * the handler through a member pointer. The answer leaves through a Reply, which gives up its sink
 * on first use. The default handlers are generated from the same operation table and reject the
 * call, so an operation routed to the wrong service is still answered.
 */
#include "shell/native_services.h"

namespace tw::shell {

// Moving the sink out first makes an answer single-use: a later resolve, reject or the
// destructor's abandon finds it null and does nothing.
void Reply::resolve(const Json& value) {
  if (auto sink = std::move(sink_)) sink->resolve(protocol::dumpJson(value));
}

void Reply::reject(std::string message) {
  if (auto sink = std::move(sink_)) sink->reject(std::move(message));
}

void Reply::abandon() {
  if (auto sink = std::move(sink_)) sink->reject("the shell dropped the call unanswered");
}

namespace {

class FunctionSink final : public ReplySink {
 public:
  explicit FunctionSink(std::function<void(bool, std::string)> answer) : answer_(std::move(answer)) {}
  void resolve(std::string json) override { answer_(true, std::move(json)); }
  void reject(std::string message) override { answer_(false, std::move(message)); }

 private:
  std::function<void(bool, std::string)> answer_;
};

template <protocol::NativeOperation kOperation, class Handler>
void decodeAndCall(NativeService& service, Handler handler, const Json& args, Reply reply) {
  using Signature = protocol::NativeSignature<kOperation>;
  auto arguments = Signature::Arguments::fromJson(args);
  if (!arguments)
    return reply.reject(std::string(protocol::describe(kOperation).op) + ": " + arguments.error().message);
  (service.*handler)(std::move(arguments).value(), TypedReply<typename Signature::Answer>(std::move(reply)));
}

}  // namespace

Reply replyTo(std::function<void(bool ok, std::string text)> answer) {
  return Reply(std::make_unique<FunctionSink>(std::move(answer)));
}

// Reached only when the permission table routes an operation to a service that does not answer
// it: the shell's wiring is wrong, and the page hears so rather than waiting.
#define TW_NATIVE_OPERATION(call, wire, serviceName, permission, Arguments, Answer, what)  \
  void NativeService::call(protocol::Arguments, TypedReply<protocol::Answer> reply) {      \
    reply.reject("command " wire " has no handler in the service " + std::string(name())); \
  }
#include "lib/protocol/native_operations.def"
#undef TW_NATIVE_OPERATION

void dispatch(NativeService& service, protocol::NativeOperation operation, const Json& args, Reply reply) {
  switch (operation) {
#define TW_NATIVE_OPERATION(call, wire, serviceName, permission, Arguments, Answer, what) \
  case protocol::NativeOperation::call:                                                   \
    return decodeAndCall<protocol::NativeOperation::call>(service, &NativeService::call, args, std::move(reply));
#include "lib/protocol/native_operations.def"
#undef TW_NATIVE_OPERATION
  }
  // Reached only for a value that is none of the table's enumerators, such as one cast from an
  // integer; having no name for it, the message gives its number.
  reply.reject("the shell knows no operation " + std::to_string(static_cast<int>(operation)));
}

}  // namespace tw::shell
