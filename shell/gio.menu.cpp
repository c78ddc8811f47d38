#include <gio/gio.h>

#include <string>

#include "shell/menu.h"

namespace tw::shell {
namespace {

using Menu = GObjectPtr<GMenu>;

Menu new_menu() { return Menu::adopt(g_menu_new()); }

void add_section(GMenu* menu, const Menu& section) {
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
}

void add_submenu(GMenu* bar, const char* label, const Menu& submenu) {
  g_menu_append_submenu(bar, label, G_MENU_MODEL(submenu.get()));
}

}  // namespace

GObjectPtr<GMenu> build_menu_bar(std::string_view product_name) {
  Menu bar = new_menu();

  // Sections draw the separators between groups of roles.
  Menu app = new_menu();
  Menu about = new_menu();
  g_menu_append(about.get(), ("About " + std::string(product_name)).c_str(), "app.about");
  Menu quit = new_menu();
  g_menu_append(quit.get(), "_Quit", "app.quit");
  add_section(app.get(), about);
  add_section(app.get(), quit);
  add_submenu(bar.get(), std::string(product_name).c_str(), app);

  Menu file = new_menu();
  g_menu_append(file.get(), "_Close Window", "win.close");
  add_submenu(bar.get(), "_File", file);

  Menu edit = new_menu();
  Menu history = new_menu();
  g_menu_append(history.get(), "_Undo", "win.undo");
  g_menu_append(history.get(), "_Redo", "win.redo");
  Menu clipboard = new_menu();
  g_menu_append(clipboard.get(), "Cu_t", "win.cut");
  g_menu_append(clipboard.get(), "_Copy", "win.copy");
  g_menu_append(clipboard.get(), "_Paste", "win.paste");
  g_menu_append(clipboard.get(), "Select _All", "win.select-all");
  add_section(edit.get(), history);
  add_section(edit.get(), clipboard);
  add_submenu(bar.get(), "_Edit", edit);

  Menu view = new_menu();
  g_menu_append(view.get(), "_Fullscreen", "win.fullscreen");
  add_submenu(bar.get(), "_View", view);

  Menu window = new_menu();
  Menu sizing = new_menu();
  g_menu_append(sizing.get(), "Mi_nimize", "win.minimize");
  g_menu_append(sizing.get(), "_Maximize", "win.maximize");
  Menu closing = new_menu();
  g_menu_append(closing.get(), "_Close", "win.close");
  add_section(window.get(), sizing);
  add_section(window.get(), closing);
  add_submenu(bar.get(), "_Window", window);

  add_submenu(bar.get(), "_Help", new_menu());
  return bar;
}

}  // namespace tw::shell
