/*
 * Resolves a language code to its table, answers whether English knows a key or a plural family
 * under it, and turns a key plus variables into display text. The constructor fills texts_ with
 * English and then overwrites it with the chosen table's texts, and it keeps the chosen table
 * alone in ownTexts_. lookup picks a plural form or the plain key from those two maps.
 * translateDynamic, which t forwards to, substitutes the {{name}} markers in what lookup found, or
 * in the key itself when nothing was found.
 */
#include "lib/i18n/translator.h"

#include <algorithm>

namespace tw::i18n {

const Table& tableFor(std::string_view language) {
  static const Table* const kTables[] = {&kEn, &kRu, &kUk, &kDe, &kEs, &kFr, &kPt, &kIt, &kPl, &kZh};
  for (const Table* table : kTables) {
    if (table->code == language) return *table;
  }
  // An unknown code gets English, so a Translator built for it reports "en" as its language.
  return kEn;
}

bool isKnownKey(std::string_view key, const Table& reference) {
  for (const Entry& e : reference.entries) {
    if (e.key == key) return true;
    // The size test leaves at least one character after the '_': "txn.count" matches
    // "txn.count_one" but not "txn.count_".
    if (e.key.size() > key.size() + 1 && e.key.starts_with(key) && e.key[key.size()] == '_') {
      const std::string_view suffix = e.key.substr(key.size() + 1);
      using enum PluralCategory;
      for (const PluralCategory category : {Zero, One, Two, Few, Many, Other}) {
        if (suffix == pluralSuffix(category)) return true;
      }
    }
  }
  return false;
}

Translator::Translator(std::string_view language) : language_(tableFor(language).code) {
  for (const Entry& e : kEn.entries) texts_[e.key] = e.text;
  for (const Entry& e : tableFor(language_).entries) {
    texts_[e.key] = e.text;
    ownTexts_[e.key] = e.text;
  }
}

std::optional<std::string_view> Translator::lookup(std::string_view key, const Vars& vars) const {
  const auto count = std::find_if(vars.begin(), vars.end(), [](const auto& v) { return v.first == "count"; });
  if (count != vars.end()) {
    if (auto n = parsePluralOperand(count->second)) {
      // The language's own form first; English's tables fill gaps with English's form.
      const std::string own = std::string(key) + "_" + std::string(pluralSuffix(pluralCategory(language_, *n)));
      // ownTexts_ is searched first because texts_ would return English's text under the
      // language's suffix as if it were the language's own.
      if (auto it = ownTexts_.find(own); it != ownTexts_.end()) return it->second;
      const std::string english = std::string(key) + "_" + std::string(pluralSuffix(pluralCategory("en", *n)));
      if (auto it = texts_.find(english); it != texts_.end()) return it->second;
      if (auto it = texts_.find(std::string(key) + "_other"); it != texts_.end()) return it->second;
    }
  }
  // Also reached when "count" does not parse as a number; in that case no plural form is tried.
  if (auto it = texts_.find(key); it != texts_.end()) return it->second;
  return std::nullopt;
}

std::string Translator::t(Key key, const Vars& vars) const { return translateDynamic(key.dotted(), vars); }

std::string Translator::translateDynamic(std::string_view key, const Vars& vars) const {
  std::string text(lookup(key, vars).value_or(key));
  for (const auto& [name, value] : vars) {
    const std::string marker = "{{" + name + "}}";
    // The search resumes after the inserted value, so a value that contains its own marker is not
    // expanded again.
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
      text.replace(at, marker.size(), value);
    }
  }
  return text;
}

}  // namespace tw::i18n
