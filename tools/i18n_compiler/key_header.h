#pragma once
// Writes the reference language's keys as C++ constants (tw::i18n::Key, lib/i18n/key.h), one per
// key in namespaces that follow the JSON's nesting: "auth.validation.emailPassword" becomes
// tw::tr::auth::validation::emailPassword. Code names keys through these, so a mistyped key stops
// the build instead of showing the bare key on a screen no test happened to render.
//
// The header holds keys only, in name order, so that it changes when a key is added, removed or
// renamed, and not when a text is edited or moved: every screen includes it.
#include <span>
#include <string>
#include <string_view>

#include "lib/core/result.h"
#include "tools/i18n_compiler/catalog.h"

namespace tw::translations {

// The C++ name of one segment of a key: the segment itself when it is one; otherwise each byte
// that cannot be in a name becomes '_', a leading digit gets a '_' before it and a keyword one
// after it ("0" -> "_0", "new" -> "new_", "not-found" -> "not_found").
std::string cppName(std::string_view segment);

// The whole header. A plural family (key_one, key_few, ... in i18next's suffixes) is one constant
// under its base key, which the translator completes with the form a count chooses. Fails, naming
// the keys, when two keys would get the same C++ name or a name is both a key and a namespace.
Result<std::string> keyHeader(std::span<const CatalogEntry> entries, std::string_view sourceName);

}  // namespace tw::translations
