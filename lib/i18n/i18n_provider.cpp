#include "lib/i18n/i18n_provider.h"

#include <algorithm>

namespace tw::i18n {

using namespace tw::view;

std::string systemLanguage(const std::vector<std::string>& preferred) {
  for (const auto& tag : preferred) {
    if (auto code = toAppLanguage(tag); !code.empty()) return code;
  }
  return "en";
}

std::string startupLanguage(Platform& platform) {
  if (auto stored = platform.storageGet(kAppLanguageKey)) {
    if (std::find(std::begin(kLanguages), std::end(kLanguages), *stored) != std::end(kLanguages)) return *stored;
  }
  return systemLanguage(platform.preferredLanguages());
}

Element I18nProvider(const ChildProps& props) {
  Platform& platform = usePlatform();
  auto& translator = useRef<std::shared_ptr<const Translator>>();
  if (!translator) translator = std::make_shared<const Translator>(startupLanguage(platform));
  Renderer& renderer = useRenderer();
  useEffect([&renderer, language = translator->language()] { renderer.setDocumentProperty("lang", language); },
            deps(translator->language()));
  return kI18nContext.provide({translator}, Element(props.child));
}

const Translator& useTranslation() { return *useRequiredContext(kI18nContext, "useTranslation").translator; }

}  // namespace tw::i18n
