#pragma once
// A translation key. Code names keys through the constants under tw::tr, which the build generates
// from the reference language's file (lib/i18n/translation_keys.h, from i18n/en.json), so that a
// mistyped or removed key stops the build. A plural family is one key, its base ("backup.files"
// for backup.files_one, backup.files_other, ...): the translator picks the form a count needs.
#include <string_view>

namespace tw::i18n {

class Key {
 public:
  // No key, for a place that may have no text (a route without a title): it translates to "".
  constexpr Key() = default;
  // For the generated constants; elsewhere a key is named by one of them.
  explicit constexpr Key(std::string_view dotted) : dotted_(dotted) {}

  // "auth.validation.emailPassword", as the translation files spell it.
  constexpr std::string_view dotted() const { return dotted_; }
  bool operator==(const Key&) const = default;

 private:
  std::string_view dotted_;
};

}  // namespace tw::i18n
