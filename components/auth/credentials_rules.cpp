#include "components/auth/credentials_rules.h"

#include "lib/ledger_model/text.h"

namespace tw {

bool isBlank(std::string_view text) { return ledger::trimJs(text).empty(); }

std::string normalizedEmail(std::string_view typed) { return ledger::toLowerJs(ledger::trimJs(typed)); }

bool isPasswordTooShort(std::string_view password) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < password.size() && units < kMinPasswordLength;) {
    // Above the Basic Multilingual Plane a character takes two UTF-16 units.
    units += ledger::decodeUtf8(password, i) > 0xFFFF ? 2 : 1;
  }
  return units < kMinPasswordLength;
}

}  // namespace tw
