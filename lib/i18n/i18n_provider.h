#pragma once
// The interface language for the whole tree, as the display settings hold it: the stored choice
// when there is a valid one, else the first of the system's preferred languages that the app
// speaks, else English.
#include <memory>

#include "lib/i18n/translator.h"
#include "lib/settings/display_settings.h"
#include "lib/view/hooks.h"
#include "lib/view/store_hooks.h"

namespace tw::i18n {

struct I18nValue {
  std::shared_ptr<const Translator> translator;
  bool operator==(const I18nValue& o) const { return translator->language() == o.translator->language(); }
};

inline const view::Context<I18nValue> kI18nContext{"I18nProvider"};

view::Element I18nProvider(const view::ChildProps& props);
const Translator& useTranslation();

}  // namespace tw::i18n
