#include "routes/layouts.h"

namespace tw::routes {

using namespace tw::view;

// The unauthenticated screens stand alone: no header, no tabs.
Element AuthLayout(const LayoutProps& props) { return h("div", cls("auth-layout"), renderScreen(props)); }

}  // namespace tw::routes
