#pragma once
// The translator of the interface language for the whole tree. Which language that is, the
// provider is told: the display settings own it (SettingsI18nProvider wires the two).
#include <memory>
#include <string>

#include "lib/i18n/translator.h"
#include "lib/view/hooks.h"

namespace tw::i18n {

struct I18nValue {
  std::shared_ptr<const Translator> translator;
  bool operator==(const I18nValue& o) const { return translator->language() == o.translator->language(); }
};

inline const view::Context<I18nValue> kI18nContext{"I18nProvider"};

struct I18nProviderProps {
  std::string language;
  view::Element child;
};

// Also keeps the document's language attribute on `language`.
view::Element I18nProvider(const I18nProviderProps& props);
const Translator& useTranslation();

}  // namespace tw::i18n
