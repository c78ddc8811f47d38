// Message dialogs as small modal windows over the application window. GtkAlertDialog arrives
// only with GTK 4.10 and GtkMessageDialog is deprecated there, so the dialog is built from plain
// widgets: a bold title when there is one, the message, and the buttons with the confirming one
// last and default. Escape and the close button answer the cancelling label.
#include <gtk/gtk.h>

#include <list>

#include "shell/g_object_ptr.h"
#include "shell/message_dialog.h"

namespace tw::shell {
namespace {

class GtkDialogPresenter final : public DialogPresenter {
 public:
  explicit GtkDialogPresenter(GtkWindow* parent) : parent_(GObjectPtr<GtkWindow>::share(parent)) {}
  ~GtkDialogPresenter() override {
    while (!open_.empty()) close(open_.front(), open_.front().request.cancelLabel());
  }

  void present(DialogRequest request, std::function<void(std::string)> done) override {
    Open& dialog = open_.emplace_back();
    dialog.owner = this;
    dialog.request = std::move(request);
    dialog.done = std::move(done);
    dialog.self = std::prev(open_.end());
    build(dialog);
    gtk_window_present(dialog.window.get());
  }

 private:
  struct Open;
  struct Button {
    Open* dialog;
    std::string label;
    SignalConnection clicked;
  };
  struct Open {
    GtkDialogPresenter* owner = nullptr;
    DialogRequest request;
    std::function<void(std::string)> done;
    std::list<Open>::iterator self;
    GObjectPtr<GtkWindow> window;
    SignalConnection closeRequest;
    SignalConnection destroyed;
    std::list<Button> buttons;
  };

  void build(Open& dialog) {
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    dialog.window = GObjectPtr<GtkWindow>::share(window);
    gtk_widget_set_name(GTK_WIDGET(window), "message-dialog");
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_transient_for(window, parent_.get());
    gtk_window_set_destroy_with_parent(window, TRUE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_title(window, dialog.request.title ? dialog.request.title->c_str() : "");

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    for (auto margin : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
                        gtk_widget_set_margin_end}) {
      margin(box, 18);
    }
    if (dialog.request.title && !dialog.request.title->empty()) {
      GtkWidget* title = gtk_label_new(dialog.request.title->c_str());
      PangoAttrList* bold = pango_attr_list_new();
      pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
      gtk_label_set_attributes(GTK_LABEL(title), bold);
      pango_attr_list_unref(bold);
      addText(box, title);
    }
    addText(box, gtk_label_new(dialog.request.message.c_str()));

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_halign(row, GTK_ALIGN_END);
    gtk_widget_set_margin_top(row, 6);
    // GTK's order: the cancelling button first, the confirming (default) one at the end.
    GtkWidget* confirm = nullptr;
    if (dialog.request.buttons.size() == 2) addButton(dialog, row, dialog.request.cancelLabel());
    confirm = addButton(dialog, row, dialog.request.confirmLabel());
    gtk_widget_add_css_class(confirm, "suggested-action");
    gtk_box_append(GTK_BOX(box), row);
    gtk_window_set_child(window, box);
    gtk_window_set_default_widget(window, confirm);
    gtk_window_set_focus(window, confirm);

    // Escape closes, like the title bar's close button; both end in close-request.
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string("Escape"), gtk_named_action_new("window.close")));
    gtk_widget_add_controller(GTK_WIDGET(window), keys);

    dialog.closeRequest =
        SignalConnection(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                           auto* open = static_cast<Open*>(data);
                           open->owner->close(*open, open->request.cancelLabel());
                           return TRUE;  // close() has destroyed it already
                         }),
                         &dialog);
    // Destroyed by someone else (with its parent, say): answered as if closed.
    dialog.destroyed = SignalConnection(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                          auto* open = static_cast<Open*>(data);
                                          open->owner->close(*open, open->request.cancelLabel(), false);
                                        }),
                                        &dialog);
  }

  static void addText(GtkWidget* box, GtkWidget* label) {
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_append(GTK_BOX(box), label);
  }

  GtkWidget* addButton(Open& dialog, GtkWidget* row, const std::string& label) {
    GtkWidget* button = gtk_button_new_with_label(label.c_str());
    gtk_box_append(GTK_BOX(row), button);
    Button& entry = dialog.buttons.emplace_back();
    entry.dialog = &dialog;
    entry.label = label;
    entry.clicked = SignalConnection(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                                       auto* b = static_cast<Button*>(data);
                                       b->dialog->owner->close(*b->dialog, b->label);
                                     }),
                                     &entry);
    return button;
  }

  // Answers once, then the dialog goes.
  void close(Open& dialog, std::string pressed, bool destroy = true) {
    auto done = std::move(dialog.done);
    auto window = std::move(dialog.window);
    open_.erase(dialog.self);  // disconnects its handlers
    if (window && destroy) gtk_window_destroy(window.get());
    if (done) done(std::move(pressed));
  }

  GObjectPtr<GtkWindow> parent_;
  std::list<Open> open_;
};

}  // namespace

std::unique_ptr<DialogPresenter> makeGtkDialogPresenter(GtkWindow* parent) {
  return std::make_unique<GtkDialogPresenter>(parent);
}

}  // namespace tw::shell
