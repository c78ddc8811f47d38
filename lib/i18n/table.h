#pragma once
// One language's translation table: dotted keys to texts. Texts may hold {{name}} placeholders.
#include <span>
#include <string_view>

namespace tw::i18n {

struct Entry {
  std::string_view key;
  std::string_view text;
};

struct Table {
  std::string_view code;  // "en", "ru", ...
  std::span<const Entry> entries;
};

// The ten tables, compiled from i18n/<code>.json by tools/i18n_compiler (cmake/Translations.cmake).
extern const Table kEn, kRu, kUk, kDe, kEs, kFr, kPt, kIt, kPl, kZh;

}  // namespace tw::i18n
