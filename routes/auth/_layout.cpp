#include "routes/layouts.h"

namespace tw::routes {

// The unauthenticated screens stand alone: no header, no tabs.
view::Element AuthLayout(const LayoutProps& props) {
  using namespace tw::view;
  return h("div", {cls("auth-layout")}, {renderScreen(props)});
}

}  // namespace tw::routes
