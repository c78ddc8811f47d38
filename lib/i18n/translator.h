#pragma once
// Looks texts up in one language's table with English, the reference language, as the fallback
// for missing keys, and substitutes {{name}} placeholders. Keys are the constants of
// lib/i18n/translation_keys.h (tr::auth::tryDemo), checked by the compiler.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/i18n/key.h"
#include "lib/i18n/languages.h"
#include "lib/i18n/plural.h"
#include "lib/i18n/table.h"

namespace tw::i18n {

const Table& tableFor(std::string_view appLanguage);  // English for an unknown code

// Whether English has a text for `key`, or the forms of a plural family under it: what a test of
// the keys a screen builds at run time (Translator::translateDynamic) checks of every one.
bool isKnownKey(std::string_view key, const Table& reference = kEn);

using Vars = std::vector<std::pair<std::string, std::string>>;

class Translator {
 public:
  explicit Translator(std::string_view language = "en");
  const std::string& language() const { return language_; }
  // The text of `key`; the key itself when no table has it, so a gap is visible, not blank.
  // With a "count" among the variables, the plural form the language's rules choose for it
  // (key_one, key_few, ...) is used when the language has it; a form it lacks falls back like
  // a missing key, to English and then to key_other.
  std::string t(Key key, const Vars& vars = {}) const;

  // The same for a key built at run time from data, such as a code or a number, which the
  // compiler cannot check: every key a caller can build needs a test that finds it (isKnownKey).
  std::string translateDynamic(std::string_view key, const Vars& vars = {}) const;

  bool operator==(const Translator& other) const { return language_ == other.language_; }

 private:
  std::optional<std::string_view> lookup(std::string_view key, const Vars& vars) const;

  std::string language_;
  // Every key: the language's text, else English's.
  std::unordered_map<std::string_view, std::string_view> texts_;
  // The language's own keys only, so that a plural form it lacks is not taken for one it has.
  std::unordered_map<std::string_view, std::string_view> ownTexts_;
};

}  // namespace tw::i18n
