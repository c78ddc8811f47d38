// The application's menu bar, by role: Application, File, Edit, View, Window and Help.
#pragma once

#include <string_view>

#include "shell/g_object_ptr.h"

typedef struct _GMenu GMenu;

namespace tw::shell {

[[nodiscard]] GObjectPtr<GMenu> buildMenuBar(std::string_view productName);

}  // namespace tw::shell
