#include "lib/i18n/i18n_provider.h"

namespace tw::i18n {

using namespace tw::view;

std::string systemLanguage(const std::vector<std::string>& preferred) {
  for (const auto& tag : preferred) {
    if (auto code = toAppLanguage(tag); !code.empty()) return code;
  }
  return "en";
}

Element I18nProvider(const ChildProps& props) {
  Platform& platform = usePlatform();
  auto& translator = useRef<std::shared_ptr<const Translator>>();
  if (!translator) translator = std::make_shared<const Translator>(systemLanguage(platform.preferredLanguages()));
  Renderer& renderer = useRenderer();
  useEffect([&renderer, language = translator->language()] { renderer.setDocumentProperty("lang", language); },
            deps(translator->language()));
  return kI18nContext.provide({translator}, props.child);
}

const Translator& useTranslation() { return *useRequiredContext(kI18nContext, "useTranslation").translator; }

}  // namespace tw::i18n
