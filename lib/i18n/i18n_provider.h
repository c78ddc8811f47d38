#pragma once
// The interface language for the whole tree. For now it follows the system's preferred
// languages; the stored choice and its synchronisation build on this provider later.
#include <memory>

#include "lib/i18n/translator.h"
#include "lib/view/hooks.h"
#include "lib/view/store_hooks.h"

namespace tw::i18n {

struct I18nValue {
  std::shared_ptr<const Translator> translator;
  bool operator==(const I18nValue& o) const { return translator->language() == o.translator->language(); }
};

inline const view::Context<I18nValue> kI18nContext{"I18nProvider"};

// The language the system prefers, when it is one of the ten; else English.
std::string systemLanguage(const std::vector<std::string>& preferred);

view::Element I18nProvider(const view::ChildProps& props);
const Translator& useTranslation();

}  // namespace tw::i18n
