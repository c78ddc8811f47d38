#pragma once
// Every alert and confirmation of the screens, as native modal dialogs. Each returns at once and
// acts when the dialog closes.
#include <functional>
#include <optional>
#include <string>

#include "lib/platform/platform.h"

namespace tw {

// One button; `onOk` runs when the dialog closes, whichever way.
void platformAlertOk(Platform& platform, const std::string& title, const std::string& message,
                     const std::string& okLabel = "OK", std::function<void()> onOk = {});

// Two buttons; `onConfirm` runs only when the pressed button is the OK one. Without labels the
// buttons read "Yes" and "No". The style ("destructive" by default) does not change the
// desktop dialog.
void platformAlertConfirm(Platform& platform, const std::string& title, const std::string& message,
                          std::optional<std::string> cancelLabel, std::optional<std::string> okLabel,
                          std::function<void()> onConfirm, const std::string& style = "destructive");

// With a message: a dialog titled `title` showing it. Without: `title` is the dialog's text.
void platformAlertMessage(Platform& platform, const std::string& title, const std::optional<std::string>& message = {});

}  // namespace tw
