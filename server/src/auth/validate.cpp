#include "server/src/auth/validate.h"

#include "server/src/core/text.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

namespace tw::server::auth {
namespace {

// Characters that print nothing or reorder what follows (U+202E turns "moc.elpmaxe@nimda" into
// what reads as "admin@example.com"): no address of anyone's needs them. Default-ignorable code
// points are the ones a renderer draws as nothing even though they are letters or marks by
// category (U+034F, the Hangul fillers U+115F, U+1160 and U+3164, variation selectors, tags), so
// "ad\u034Fmin@example.com" would show as the administrator's address.
bool invisible(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
  switch (u_charType(c)) {
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

// Hangul vowel and final jamo. NFKC joins them to the leading consonant before them into one
// syllable; one still standing alone after it has nothing to join and, like the fillers, may be
// drawn as nothing (or fused onto the letter before it).
bool strayJamo(UChar32 c) { return (c >= 0x1160 && c <= 0x11FF) || (c >= 0xD7B0 && c <= 0xD7FF); }

// Whether any code point of the UTF-16 text is refused by `refused`.
template <class Refused>
bool holdsAny(const std::vector<UChar>& text, int32_t length, Refused refused) {
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(text.data(), i, length, c);
    if (refused(c)) return true;
  }
  return false;
}

// NFKC rather than NFC: besides composing accents it folds the compatibility forms, so a
// fullwidth "ａｄｍｉｎ＠example.com" or a ligature is the same address as the one it looks
// like, not a second account beside it. Nothing when the text is not UTF-8 or holds an invisible
// character.
std::optional<std::string> nfkcVisible(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::vector<UChar> wide(static_cast<std::size_t>(length) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), length + 1, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  if (holdsAny(wide, length, invisible)) return std::nullopt;
  const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
  if (U_FAILURE(status)) return std::nullopt;
  // An address is at most 254 bytes, so its normal form is short; NFKC grows text at most 18-fold.
  std::vector<UChar> normal(static_cast<std::size_t>(length) * 18 + 1);
  int32_t normalLength =
      unorm2_normalize(nfkc, wide.data(), length, normal.data(), static_cast<int32_t>(normal.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  // Compatibility forms may fold into what is refused above (U+FFA0, the halfwidth filler,
  // becomes U+1160), so the normal form is looked at too.
  if (holdsAny(normal, normalLength, [](UChar32 c) { return invisible(c) || strayJamo(c); })) return std::nullopt;
  std::string out(static_cast<std::size_t>(normalLength) * 3, '\0');
  int32_t outLength = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, normal.data(), normalLength, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(outLength));
  return out;
}

}  // namespace

std::optional<std::string> normalizeEmail(std::string_view raw) {
  std::string_view trimmed = trimAscii(raw);
  if (trimmed.size() > 1024) return std::nullopt;
  auto visible = nfkcVisible(trimmed);
  if (!visible) return std::nullopt;
  std::string email = toLowerAscii(*visible);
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
