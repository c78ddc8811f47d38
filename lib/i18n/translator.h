#pragma once
// Looks texts up in one language's table with English as the fallback for missing keys, and
// substitutes {{name}} placeholders.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/i18n/table.h"

namespace tw::i18n {

inline constexpr std::string_view kLanguages[] = {"en", "ru", "uk", "de", "es", "fr", "pt", "it", "pl", "zh"};

// "pt-BR" -> "pt"; trimmed and lower-cased, cut at the first '-' or '_'.
std::string languageCode(std::string_view tag);
// The code when it is one of the ten interface languages, else empty.
std::string toAppLanguage(std::string_view tag);
const Table& tableFor(std::string_view appLanguage);  // English for an unknown code

using Vars = std::vector<std::pair<std::string, std::string>>;

class Translator {
 public:
  explicit Translator(std::string_view language = "en");
  const std::string& language() const { return language_; }
  // The text of `key`; the key itself when no table has it, so a gap is visible, not blank.
  std::string t(std::string_view key, const Vars& vars = {}) const;
  bool operator==(const Translator& other) const { return language_ == other.language_; }

 private:
  std::string language_;
  std::unordered_map<std::string_view, std::string_view> texts_;
};

}  // namespace tw::i18n
