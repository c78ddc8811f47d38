#include "lib/auth/use_auth.h"

#include <stdexcept>

#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/translation_keys.h"

namespace tw {

AuthProvider& useAuthProvider() {
  if (AuthProvider* const* provider = view::useContext(kAuthProviderContext)) return **provider;
  // Outside the language's provider too, the message is still there in English.
  const i18n::I18nValue* i18n = view::useContext(i18n::kI18nContext);
  const std::string message =
      i18n ? i18n->translator->t(tr::errors::authContext) : i18n::Translator("en").t(tr::errors::authContext);
  throw std::logic_error(message);
}

const AuthState& useAuth() {
  return view::useStore(useAuthProvider(), [](const AuthProvider& p) { return p.state(); });
}

}  // namespace tw
