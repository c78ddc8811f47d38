// Compiled by check_keys_compile.cmake: as it is it must compile, and with each of the macros
// below defined it must not, since each is a way of naming a key that the types exist to refuse.
#include <string>
#include <string_view>

#include "lib/i18n/translation_keys.h"
#include "lib/i18n/translator.h"

namespace tw {

std::string backLabel(const i18n::Translator& t) {
#if defined(MISTYPED_KEY)
  return t.t(tr::common::bakc);
#elif defined(TEXT_AS_KEY)
  constexpr std::string_view text = "common.back";
  const i18n::Key key = text;
  return t.t(key);
#else
  return t.t(tr::common::back);
#endif
}

}  // namespace tw
