#include "server/src/auth/validate.h"

#include "server/src/core/text.h"

namespace tw::server::auth {

std::optional<std::string> normalizeEmail(std::string_view raw) {
  std::string email = toLowerAscii(trimAscii(raw));
  if (email.empty() || email.size() > 254) return std::nullopt;
  auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return std::nullopt;
  if (at > 64) return std::nullopt;
  std::string_view domain = std::string_view(email).substr(at + 1);
  auto dot = domain.find('.');
  if (domain.empty() || dot == std::string_view::npos || dot == 0 || domain.back() == '.' ||
      domain.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  for (unsigned char c : email) {
    if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' || c == ';' || c == ':' ||
        c == '\\' || c == '"' || c == '[' || c == ']') {
      return std::nullopt;
    }
  }
  if (sanitizeUtf8(email) != email) return std::nullopt;
  return email;
}

bool acceptablePassword(std::string_view password) {
  return password.size() <= kMaxPasswordBytes && utf8Length(password) >= kMinPasswordChars;
}

}  // namespace tw::server::auth
