/*
 * Gives the view tree one shared Translator through kI18nContext, rebuilding it only when the
 * language changes, and keeps the document's lang property in step.
 */
#include "lib/i18n/i18n_provider.h"

namespace tw::i18n {

using namespace tw::view;

Element I18nProvider(const I18nProviderProps& props) {
  const std::string& language = props.language;
  auto& translator = useRef<std::shared_ptr<const Translator>>();
  if (!translator || translator->language() != language) translator = std::make_shared<const Translator>(language);
  Renderer& renderer = useRenderer();
  // The language is captured by value, so the effect reruns only when it changes.
  useEffect([&renderer, language] { renderer.setDocumentProperty("lang", language); }, deps(language));
  return kI18nContext.provide({translator}, Element(props.child));
}

const Translator& useTranslation() { return *useRequiredContext(kI18nContext, "useTranslation").translator; }

}  // namespace tw::i18n
