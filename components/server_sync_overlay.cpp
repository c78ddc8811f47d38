#include "components/server_sync_overlay.h"

#include <cmath>

#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/translation_keys.h"
#include "lib/theme/theme.h"

namespace tw {

using namespace tw::view;

int clampedProgress(double percent) {
  if (std::isnan(percent)) return 0;
  return static_cast<int>(std::lround(std::fmin(100.0, std::fmax(0.0, percent))));
}

Element ServerSyncOverlay(const ServerSyncOverlayProps& props) {
  const i18n::Translator& t = i18n::useTranslation();
  // The modal layer is outside the themed tree: the overlay carries the scheme's class itself.
  const ThemeValue* theme = useContext(kThemeContext);
  if (!props.visible) return empty();

  const std::string label = props.message.value_or(t.t(tr::sync::saving));
  // Portals bubble events along the component tree: a click on the overlay must not reach the
  // screen's own handlers behind it.
  auto swallow = [](EventContext& e) {
    e.preventDefault();
    e.stopPropagation();
  };
  // Focus moves to the overlay and stays there, so that no key reaches the form behind it (Enter
  // would submit it a second time).
  auto keepFocus = [](EventContext& e) {
    e.stopPropagation();
    if (e->key == "Tab") e.preventDefault();
  };

  Element content = empty();
  if (props.progress) {
    const std::string percent = std::to_string(clampedProgress(*props.progress));
    content = fragment(props.message ? h("p", cls("sync-overlay-message"), *props.message) : empty(),
                       h("div", cls("sync-overlay-track"), role("progressbar"), ariaLabel(label),
                         attr("aria-valuemin", "0"), attr("aria-valuemax", "100"), attr("aria-valuenow", percent),
                         h("div", cls("sync-overlay-fill"), style("width", percent + "%"))));
  } else {
    content = h("div", cls("sync-overlay-pulse"), attr("aria-hidden", "true"), h("div", cls("sync-overlay-spinner")));
  }

  return portal(h("div", cls(std::string("sync-overlay") + (theme && theme->dark() ? " theme-dark" : " theme-light")),
                  role("dialog"), attr("aria-modal", "true"), attr("aria-busy", "true"), ariaLabel(label),
                  attr("tabindex", "-1"), autoFocus(), on("click", swallow), on("contextmenu", swallow),
                  on("keydown", keepFocus), h("div", cls("sync-overlay-dim")),
                  h("div", cls("sync-overlay-card"), std::move(content))));
}

}  // namespace tw
