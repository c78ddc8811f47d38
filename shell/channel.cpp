#include "shell/channel.h"

#include <cmath>

namespace tw::shell {

void Reply::resolve(const Json& value) {
  if (auto sink = std::move(sink_)) sink->resolve(value.dump(-1, ' ', false, Json::error_handler_t::replace));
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

Reply replyTo(std::function<void(bool ok, std::string text)> answer) {
  return Reply(std::make_unique<FunctionSink>(std::move(answer)));
}

namespace args {

namespace {
Error wrong(std::string_view op, const char* field, const char* wanted, const Json& args) {
  const auto it = args.find(field);
  const std::string got = it == args.end() ? "missing" : jsonType(*it);
  return Error{std::string(op) + ": " + field + " must be " + wanted + ", not " + got};
}
}  // namespace

std::string shown(const Json& value) {
  if (value.is_array()) return "an array of " + std::to_string(value.size());
  if (value.is_object()) return "an object";
  if (value.is_string() && value.get_ref<const std::string&>().size() > 60) {
    return Json(value.get_ref<const std::string&>().substr(0, 60))
               .dump(-1, ' ', false, Json::error_handler_t::replace) +
           "...";
  }
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<std::string> string(std::string_view op, const Json& args, const char* field) {
  const auto it = args.find(field);
  if (it == args.end() || !it->is_string()) return wrong(op, field, "a string", args);
  return it->get<std::string>();
}

Result<std::optional<std::string>> nullableString(std::string_view op, const Json& args, const char* field) {
  const auto it = args.find(field);
  if (it != args.end() && it->is_null()) return std::optional<std::string>();
  if (it == args.end() || !it->is_string()) return wrong(op, field, "a string or null", args);
  return std::optional<std::string>(it->get<std::string>());
}

Result<bool> optionalBoolean(std::string_view op, const Json& args, const char* field) {
  const auto it = args.find(field);
  if (it == args.end() || it->is_null()) return false;
  if (!it->is_boolean()) return wrong(op, field, "true, false or null", args);
  return it->get<bool>();
}

Result<std::uint32_t> id(std::string_view op, const Json& args, const char* field) {
  const auto it = args.find(field);
  if (it != args.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0 &&
      it->get<std::int64_t>() <= UINT32_MAX) {
    return static_cast<std::uint32_t>(it->get<std::int64_t>());
  }
  // JavaScript has only doubles: 3.0 is the identity 3.
  if (it != args.end() && it->is_number_float()) {
    const double v = it->get<double>();
    if (v >= 0 && v <= UINT32_MAX && std::floor(v) == v) return static_cast<std::uint32_t>(v);
  }
  return wrong(op, field, "a request identity (a whole number)", args);
}

}  // namespace args

Channel::Channel(std::string windowLabel, NativeServices& services, std::span<const WindowGrant> grants)
    : windowLabel_(std::move(windowLabel)), services_(services), grants_(grants) {}

void Channel::receive(std::string_view message, std::string payload, Reply reply) {
  if (message.size() > kMaxMessageBytes) {
    return reply.reject("message of " + std::to_string(message.size()) + " bytes refused: the channel takes at most " +
                        std::to_string(kMaxMessageBytes) + " bytes");
  }
  Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded()) return reply.reject("malformed message: not JSON");
  if (!parsed.is_object()) return reply.reject("malformed message: expected {op, args}, got " + jsonType(parsed));
  const auto opIt = parsed.find("op");
  if (opIt == parsed.end() || !opIt->is_string()) return reply.reject("malformed message: op must be a string");
  const std::string op = opIt->get<std::string>();

  auto operation = authorize(windowLabel_, op, grants_);
  if (!operation) return reply.reject(operation.error().message);

  Json arguments = Json::object();
  if (const auto a = parsed.find("args"); a != parsed.end() && !a->is_null()) {
    if (!a->is_object()) return reply.reject(op + ": arguments must be an object, not " + jsonType(*a));
    arguments = std::move(*a);
  }
  if (!payload.empty()) {
    arguments["body"] = Json::binary(std::vector<std::uint8_t>(payload.begin(), payload.end()));
    payload = std::string();  // tens of megabytes for a ledger: not held twice longer than needed
  }
  for (auto& service : services_) {
    if (service->name() == operation.value()->service) return service->call(op, arguments, std::move(reply));
  }
  reply.reject("command " + op + " has no service in this shell");
}

}  // namespace tw::shell
