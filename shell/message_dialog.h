// The message dialog service: a modal dialog with an optional title, a message and one or two
// buttons, answering the label of the pressed button. The first button confirms (the default),
// the second cancels; closing the dialog or pressing Escape answers the cancelling button (the
// only one, when there is one).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/core/result.h"
#include "shell/native_services.h"

typedef struct _GtkWindow GtkWindow;

namespace tw::shell {

struct DialogRequest {
  std::optional<std::string> title;
  std::string message;
  std::vector<std::string> buttons;  // one or two, none empty

  [[nodiscard]] const std::string& confirmLabel() const { return buttons.front(); }
  [[nodiscard]] const std::string& cancelLabel() const { return buttons.back(); }
};

// The dialog as the shell shows it, or why it cannot: one or two buttons, no label empty.
[[nodiscard]] Result<DialogRequest> checkDialog(protocol::MessageDialog dialog);

class DialogPresenter {
 public:
  virtual ~DialogPresenter() = default;
  // `done` runs on the main loop with the pressed label, once, after `present` returned.
  virtual void present(DialogRequest request, std::function<void(std::string pressed)> done) = 0;
};

// Dialogs as small modal GTK windows over `parent` (gtk.dialog.cpp).
[[nodiscard]] std::unique_ptr<DialogPresenter> makeGtkDialogPresenter(GtkWindow* parent);

class DialogService final : public NativeService {
 public:
  explicit DialogService(DialogPresenter& presenter) : presenter_(presenter) {}
  [[nodiscard]] std::string_view name() const override { return "dialog"; }
  void showMessageDialog(protocol::MessageDialog dialog, TypedReply<protocol::PressedButton> reply) override;

 private:
  DialogPresenter& presenter_;
};

}  // namespace tw::shell
