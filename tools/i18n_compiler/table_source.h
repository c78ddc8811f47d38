#pragma once
// Writes one language's entries as the C++ source of its compiled table (tw::i18n::Table in
// lib/i18n/table.h): a constant array of key and text views, so that the module carries no JSON
// reader for its texts and a lookup costs what it did when the tables were written by hand.
#include <span>
#include <string>
#include <string_view>

#include "lib/core/result.h"
#include "tools/i18n_compiler/catalog.h"

namespace tw::translations {

// "ru" -> "kRu", the name table.h declares; fails for a code that is not lower-case letters.
Result<std::string> tableVariableName(std::string_view languageCode);

// `text` as a C++ string literal with the same bytes: UTF-8 stays readable, quotes, backslashes
// and control characters are escaped.
std::string cppStringLiteral(std::string_view text);

// The whole generated file. `sourceName` is the file it came from, as the comment names it.
Result<std::string> tableSource(std::string_view languageCode, std::span<const CatalogEntry> entries,
                                std::string_view sourceName);

}  // namespace tw::translations
