/*
 * Builds the menu bar as a tree of GMenu models: each top-level menu is a submenu of the bar, and
 * each group inside a menu is a nested section, which GTK draws with separators between groups.
 * Items carry only a label, where an underscore marks the mnemonic, and an action name; the "app."
 * and "win." actions must be registered on the application and window for the items to be enabled.
 */
#include <gio/gio.h>

#include <string>

#include "shell/menu.h"

namespace tw::shell {
namespace {

using Menu = GObjectPtr<GMenu>;

Menu newMenu() { return Menu::adopt(g_menu_new()); }

// A null label makes an unlabelled section, which shows only as a separated group.
void addSection(GMenu* menu, const Menu& section) { g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get())); }

void addSubmenu(GMenu* bar, const char* label, const Menu& submenu) {
  g_menu_append_submenu(bar, label, G_MENU_MODEL(submenu.get()));
}

}  // namespace

GObjectPtr<GMenu> buildMenuBar(std::string_view productName) {
  Menu bar = newMenu();

  // Sections draw the separators between groups of roles.
  Menu app = newMenu();
  Menu about = newMenu();
  // The temporary label string lives until the end of this full expression, long enough for
  // g_menu_append, which copies it.
  g_menu_append(about.get(), ("About " + std::string(productName)).c_str(), "app.about");
  Menu quit = newMenu();
  g_menu_append(quit.get(), "_Quit", "app.quit");
  addSection(app.get(), about);
  addSection(app.get(), quit);
  // The first submenu is titled with the product name itself, with no mnemonic underscore.
  addSubmenu(bar.get(), std::string(productName).c_str(), app);

  Menu file = newMenu();
  // win.close also appears under Window below, so both items trigger the same action.
  g_menu_append(file.get(), "_Close Window", "win.close");
  addSubmenu(bar.get(), "_File", file);

  Menu edit = newMenu();
  Menu history = newMenu();
  g_menu_append(history.get(), "_Undo", "win.undo");
  g_menu_append(history.get(), "_Redo", "win.redo");
  Menu clipboard = newMenu();
  g_menu_append(clipboard.get(), "Cu_t", "win.cut");
  g_menu_append(clipboard.get(), "_Copy", "win.copy");
  g_menu_append(clipboard.get(), "_Paste", "win.paste");
  g_menu_append(clipboard.get(), "Select _All", "win.select-all");
  addSection(edit.get(), history);
  addSection(edit.get(), clipboard);
  addSubmenu(bar.get(), "_Edit", edit);

  Menu view = newMenu();
  g_menu_append(view.get(), "_Fullscreen", "win.fullscreen");
  addSubmenu(bar.get(), "_View", view);

  Menu window = newMenu();
  Menu sizing = newMenu();
  g_menu_append(sizing.get(), "Mi_nimize", "win.minimize");
  g_menu_append(sizing.get(), "_Maximize", "win.maximize");
  Menu closing = newMenu();
  g_menu_append(closing.get(), "_Close", "win.close");
  addSection(window.get(), sizing);
  addSection(window.get(), closing);
  addSubmenu(bar.get(), "_Window", window);

  // Help gets an empty model, so it has no items to show.
  addSubmenu(bar.get(), "_Help", newMenu());
  return bar;
}

}  // namespace tw::shell
