#pragma once
// The ten interface languages, in menu order, with the number locale each formats amounts in.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw::i18n {

struct LanguageInfo {
  std::string_view code;          // "en"
  std::string_view nativeLabel;   // "English", as the language names itself
  std::string_view numberLocale;  // "en-US"
  bool commaDecimal;              // a typed "," is the decimal point
};

inline constexpr std::array<LanguageInfo, 10> kAppLanguages{{
    {"en", "English", "en-US", false},
    {"ru", "Русский", "ru-RU", true},
    {"uk", "Українська", "uk-UA", true},
    {"de", "Deutsch", "de-DE", true},
    {"es", "Español", "es-ES", true},
    {"fr", "Français", "fr-FR", true},
    {"pt", "Português", "pt-PT", true},
    {"it", "Italiano", "it-IT", true},
    {"pl", "Polski", "pl-PL", true},
    {"zh", "中文", "zh-CN", false},
}};

// "pt-BR" -> "pt": trimmed, lower-cased, cut at the first "-" or "_".
std::string languageCode(std::string_view tag);
// The code when it is one of the ten, else none.
std::optional<std::string> toAppLanguage(std::string_view tag);
bool isAppLanguage(std::string_view value);
// The number locale of the language, "en-US" for any other tag.
std::string_view toIntlLocale(std::string_view tag);
bool usesCommaDecimal(std::string_view tag);
// The language's own name, or the code itself when it is not one of the ten.
std::string nativeLanguageLabel(std::string_view code);
// The first of the system's preferred locales that is one of the ten, else English.
std::string detectLanguage(std::span<const std::string> preferredLocales);

}  // namespace tw::i18n
