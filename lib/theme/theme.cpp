#include "lib/theme/theme.h"

namespace tw {

using namespace tw::view;

namespace {

// Keeps the document itself (outside the root container) in the palette's background, so that
// overscroll and the area behind the window's content never flash the other scheme.
Element WebDocumentTheme(const ThemeValue& theme) {
  Renderer& renderer = useRenderer();
  useEffect(
      [&renderer, theme] {
        renderer.setDocumentProperty("colorScheme", theme.dark ? "dark" : "light");
        renderer.setDocumentProperty("background", theme.background);
      },
      deps(theme.dark, theme.background));
  return empty();
}

}  // namespace

Element ThemePreferenceProvider(const ChildProps& props) {
  Platform& platform = usePlatform();
  const bool dark = useSignalValue(platform.appearanceChanged(), platform.prefersDarkAppearance());
  const ThemeValue theme{dark, palette(dark).bg};
  return kThemeContext.provide(theme, h("div", cls(dark ? "app theme-dark" : "app theme-light"),
                                        component<ThemeValue>(WebDocumentTheme, theme), Element(props.child)));
}

const ThemeValue& useTheme() { return useRequiredContext(kThemeContext, "useTheme"); }

}  // namespace tw
