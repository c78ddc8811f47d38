// The application's menu bar, by role: Application, File, Edit, View, Window and Help.
#pragma once

#include <string_view>

#include "g_object_ptr.h"

typedef struct _GMenu GMenu;

namespace tallywise::shell {

[[nodiscard]] GObjectPtr<GMenu> build_menu_bar(std::string_view product_name);

}  // namespace tallywise::shell
