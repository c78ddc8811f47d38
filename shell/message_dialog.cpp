/*
 * Checks the page's message dialog request, then hands it to the presenter. The call is answered
 * with the label of the pressed button.
 */
#include "shell/message_dialog.h"

#include <algorithm>

namespace tw::shell {

Result<DialogRequest> checkDialog(protocol::MessageDialog dialog) {
  if (dialog.buttons.empty() || dialog.buttons.size() > 2)
    return Error{"dialog.message: buttons must be a list of one or two labels"};
  if (std::any_of(dialog.buttons.begin(), dialog.buttons.end(), [](const std::string& label) { return label.empty(); }))
    return Error{"dialog.message: a button label must not be empty"};
  return DialogRequest{std::move(dialog.title), std::move(dialog.message), std::move(dialog.buttons)};
}

void DialogService::showMessageDialog(protocol::MessageDialog dialog, TypedReply<protocol::PressedButton> reply) {
  auto request = checkDialog(std::move(dialog));
  if (!request) return reply.reject(request.error().message);
  // The reply is shared because std::function needs a copyable callable and TypedReply can only be
  // moved. If the callback is dropped without running, the last copy's destruction rejects the
  // call.
  auto shared = std::make_shared<TypedReply<protocol::PressedButton>>(std::move(reply));
  presenter_.present(std::move(request).value(),
                     [shared](std::string pressed) { shared->resolve(protocol::PressedButton{std::move(pressed)}); });
}

}  // namespace tw::shell
