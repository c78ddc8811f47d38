/*
 * Resolves language tags against kAppLanguages by their code, so regional tags such as "de-AT"
 * reach the same entry. Lookups for tags outside the ten fall back to English values or give none.
 */
#include "lib/i18n/languages.h"

#include "lib/core/ascii.h"

namespace tw::i18n {

namespace {

const LanguageInfo* find(std::string_view tag) {
  const std::string code = languageCode(tag);
  for (const auto& language : kAppLanguages)
    if (language.code == code) return &language;
  return nullptr;
}

}  // namespace

std::string languageCode(std::string_view tag) {
  tag = trimAscii(tag);
  // With no "-" or "_", find_first_of gives npos and substr keeps the whole trimmed tag.
  return toLowerAscii(tag.substr(0, tag.find_first_of("-_")));
}

std::optional<std::string> toAppLanguage(std::string_view tag) {
  if (const auto* language = find(tag)) return std::string(language->code);
  return std::nullopt;
}

// Compares exactly, with no trimming or lower-casing, so "EN" or "en-US" is not a code here.
bool isAppLanguage(std::string_view value) {
  for (const auto& language : kAppLanguages)
    if (language.code == value) return true;
  return false;
}

std::string_view toIntlLocale(std::string_view tag) {
  const auto* language = find(tag);
  return language ? language->numberLocale : "en-US";
}

bool usesCommaDecimal(std::string_view tag) {
  const auto* language = find(tag);
  return language && language->commaDecimal;
}

// Also an exact comparison: a full tag like "uk-UA" returns itself.
std::string nativeLanguageLabel(std::string_view code) {
  for (const auto& language : kAppLanguages)
    if (language.code == code) return std::string(language.nativeLabel);
  return std::string(code);
}

std::string detectLanguage(std::span<const std::string> preferredLocales) {
  for (const auto& tag : preferredLocales)
    if (auto code = toAppLanguage(tag)) return *code;
  return "en";
}

}  // namespace tw::i18n
