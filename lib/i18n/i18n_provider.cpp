#include "lib/i18n/i18n_provider.h"

#include <algorithm>

namespace tw::i18n {

using namespace tw::view;

std::string startupLanguage(Platform& platform) {
  if (auto stored = platform.storageGet(kAppLanguageKey); stored && isAppLanguage(*stored)) return *stored;
  return detectLanguage(platform.preferredLanguages());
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
