/*
 * Checks a message from the page in a fixed order (size, JSON syntax, object shape, string op,
 * whether this window may use that op, and arguments that must be an object) and hands it to the
 * service that owns the authorized operation. The first failed check rejects the reply with a
 * readable reason. jsonType names the offending value's kind in those reasons.
 */
#include "shell/channel.h"

namespace tw::shell {
namespace {

// Names a JSON value's kind for rejection text; every numeric kind (integer, unsigned, float,
// binary) falls to the default "a number".
std::string jsonType(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::discarded:
      return "nothing";
    default:
      return "a number";
  }
}

}  // namespace

Channel::Channel(std::string windowLabel, NativeServices& services, std::span<const WindowGrant> grants)
    : windowLabel_(std::move(windowLabel)), services_(services), grants_(grants) {}

void Channel::receive(std::string_view message, Reply reply) {
  // The size is checked before parsing, so an oversized message never reaches the JSON parser.
  if (message.size() > kMaxMessageBytes) {
    return reply.reject("message of " + std::to_string(message.size()) + " bytes refused: the channel takes at most " +
                        std::to_string(kMaxMessageBytes) + " bytes");
  }
  // No callback and exceptions off: bad text yields a discarded value instead of throwing.
  Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded()) return reply.reject("malformed message: not JSON");
  if (!parsed.is_object()) return reply.reject("malformed message: expected {op, args}, got " + jsonType(parsed));
  const auto opIt = parsed.find("op");
  if (opIt == parsed.end() || !opIt->is_string()) return reply.reject("malformed message: op must be a string");
  const std::string op = opIt->get<std::string>();

  auto operation = authorize(windowLabel_, op, grants_);
  if (!operation) return reply.reject(operation.error().message);

  Json arguments = Json::object();
  // Missing or null args both mean an empty object; an array or scalar is refused.
  if (const auto a = parsed.find("args"); a != parsed.end() && !a->is_null()) {
    if (!a->is_object()) return reply.reject(op + ": arguments must be an object, not " + jsonType(*a));
    arguments = std::move(*a);
  }
  // The first service whose name equals the operation's service receives it.
  for (auto& service : services_) {
    if (service->name() == operation.value()->service)
      return dispatch(*service, operation.value()->operation, arguments, std::move(reply));
  }
  reply.reject("command " + op + " has no service in this shell");
}

}  // namespace tw::shell
