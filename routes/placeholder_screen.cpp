/*
 * Renders a route's translated title, its path and the common soon text, marked with testId
 * "screen" and a data-route attribute that tests read.
 */
#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/translation_keys.h"
#include "routes/screens.h"

namespace tw::routes {

using namespace tw::view;

Element PlaceholderScreen(const ScreenProps& props) {
  const auto& t = i18n::useTranslation();
  return h("main", cls("placeholder-screen"), testId("screen"), attr("data-route", std::string(props.route.source)),
           h("h1", cls("screen-title"), t.t(props.titleKey)), h("p", cls("route-path"), props.route.path),
           h("p", cls("soon"), t.t(tr::common::soon)));
}

}  // namespace tw::routes
