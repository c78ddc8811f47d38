#pragma once
// Where the start route sends the user.
#include <string_view>

namespace tw::nav {

enum class IndexDestination { Pending, App, Auth };

// The desktop build has no public landing page, so a signed-out user always goes to sign-in.
IndexDestination resolveIndexDestination(bool sessionReady, bool signedIn, std::string_view platform = "macos");

}  // namespace tw::nav
