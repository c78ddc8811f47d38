/*
 * Turns the alert calls into native message dialogs. Each public function builds a MessageDialog
 * and hands it to show. show asks the platform for the dialog and, once the returned task is done,
 * passes the pressed label to a callback that decides what runs.
 */
#include "lib/dialogs/alerts.h"

#include "lib/logging/log.h"

namespace tw {

namespace {

void show(Platform& platform, MessageDialog dialog, std::function<void(const std::string& pressed)> then) {
  auto answer = native::showMessageDialog(platform, dialog);
  // platform is captured by reference, so it must outlive the open dialog.
  answer.onDone([answer, &platform, then = std::move(then)] {
    auto pressed = answer.result();
    if (!pressed.ok()) {
      // Nothing was confirmed: the action must not run on a dialog that never showed.
      logError(platform, "dialogs.show", pressed.error().message);
      return;
    }
    if (then) then(pressed.value().label);
  });
}

}  // namespace

void platformAlertOk(Platform& platform, const std::string& title, const std::string& message,
                     const std::string& okLabel, std::function<void()> onOk) {
  // An empty label becomes "OK". The callback ignores the returned label, since there is only one
  // button.
  show(platform, {title, message, {okLabel.empty() ? "OK" : okLabel}}, [onOk = std::move(onOk)](const std::string&) {
    if (onOk) onOk();
  });
}

void platformAlertConfirm(Platform& platform, const std::string& title, const std::string& message,
                          std::optional<std::string> cancelLabel, std::optional<std::string> okLabel,
                          std::function<void()> onConfirm, const std::string&) {
  // A button without a label could not be told apart; each missing label takes its default.
  const std::string ok = okLabel && !okLabel->empty() ? *okLabel : "Yes";
  const std::string cancel = cancelLabel && !cancelLabel->empty() ? *cancelLabel : "No";
  show(platform, {title, message, {ok, cancel}}, [ok, onConfirm = std::move(onConfirm)](const std::string& pressed) {
    // Only a press of the OK label confirms; the cancel button does nothing.
    if (pressed == ok && onConfirm) onConfirm();
  });
}

void platformAlertMessage(Platform& platform, const std::string& title, const std::optional<std::string>& message) {
  if (message && !message->empty()) {
    show(platform, {title, *message, {"OK"}}, nullptr);
  } else {
    // Without a message, the title becomes the dialog's text and the dialog has no title.
    show(platform, {std::nullopt, title, {"OK"}}, nullptr);
  }
}

}  // namespace tw
