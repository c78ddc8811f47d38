#pragma once
// Reads one language's translation file: i18next's JSON form, where nested objects spell a dotted
// key segment by segment ({"settings": {"title": "Settings"}} is "settings.title") and every leaf
// is a text. The front end looks texts up by the flat key, so that is what comes out.
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"

namespace tw::translations {

struct CatalogEntry {
  std::string key;  // "settings.title"
  std::string text;
  bool operator==(const CatalogEntry&) const = default;
};

// The entries in the file's order. Fails, with a message that starts with `sourceName` and names
// the key, on text that is not JSON, a top level that is not an object, a leaf that is not a text,
// a key written twice in one object, a key path that is a text in one place and an object in
// another, and an empty name or one holding a "." (which would make two spellings of one key).
Result<std::vector<CatalogEntry>> readCatalog(std::string_view json, std::string_view sourceName);

}  // namespace tw::translations
