#include "shell/message_dialog.h"

namespace tw::shell {

Result<DialogRequest> parseDialogArguments(const Json& args) {
  constexpr std::string_view kOp = "dialog.message";
  DialogRequest request;
  if (args.find("title") != args.end()) {
    auto title = args::nullableString(kOp, args, "title");
    if (!title) return title.error();
    request.title = std::move(title).value();
  }
  auto message = args::string(kOp, args, "message");
  if (!message) return message.error();
  request.message = std::move(message).value();

  const auto buttons = args.find("buttons");
  if (buttons == args.end() || !buttons->is_array() || buttons->empty() || buttons->size() > 2) {
    return Error{"dialog.message: buttons must be a list of one or two labels"};
  }
  for (const auto& label : *buttons) {
    if (!label.is_string() || label.get_ref<const std::string&>().empty()) {
      return Error{"dialog.message: every button label must be a non-empty string, not " + args::shown(label)};
    }
    request.buttons.push_back(label.get<std::string>());
  }
  return request;
}

void DialogService::call(std::string_view op, const Json& args, Reply reply) {
  if (op != "dialog.message") return reply.reject("command " + std::string(op) + " not found");
  auto request = parseDialogArguments(args);
  if (!request) return reply.reject(request.error().message);
  auto shared = std::make_shared<Reply>(std::move(reply));
  presenter_.present(std::move(request).value(), [shared](std::string pressed) {
    shared->resolve({{"pressed", std::move(pressed)}});
  });
}

}  // namespace tw::shell
