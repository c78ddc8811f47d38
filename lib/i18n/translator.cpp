#include "lib/i18n/translator.h"

#include <algorithm>

#include "lib/core/ascii.h"

namespace tw::i18n {

std::string languageCode(std::string_view tag) {
  tag = trimAscii(tag);
  return toLowerAscii(tag.substr(0, tag.find_first_of("-_")));
}

std::string toAppLanguage(std::string_view tag) {
  const std::string code = languageCode(tag);
  return std::find(std::begin(kLanguages), std::end(kLanguages), code) != std::end(kLanguages) ? code : std::string();
}

const Table& tableFor(std::string_view language) {
  static const Table* const kTables[] = {&kEn, &kRu, &kUk, &kDe, &kEs, &kFr, &kPt, &kIt, &kPl, &kZh};
  for (const Table* table : kTables) {
    if (table->code == language) return *table;
  }
  return kEn;
}

Translator::Translator(std::string_view language) : language_(tableFor(language).code) {
  for (const Entry& e : kEn.entries) texts_[e.key] = e.text;
  if (language_ != "en") {
    for (const Entry& e : tableFor(language_).entries) texts_[e.key] = e.text;
  }
}

std::string Translator::t(std::string_view key, const Vars& vars) const {
  auto it = texts_.find(key);
  std::string text(it == texts_.end() ? key : it->second);
  for (const auto& [name, value] : vars) {
    const std::string marker = "{{" + name + "}}";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
      text.replace(at, marker.size(), value);
    }
  }
  return text;
}

}  // namespace tw::i18n
