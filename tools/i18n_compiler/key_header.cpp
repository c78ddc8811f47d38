/*
 * Builds a tree of the catalog's keys split at their dots, checks that the tree gives distinct C++
 * names, then writes it as nested namespaces of Key constants. keyHeader walks each key segment by
 * segment and adds a Node for each new prefix. A last segment with a plural suffix folds into its
 * base node, which collects the suffixes. writeNode writes a key node as a constant and drops its
 * children, so checkNames must pass first to reject a node that is both. Children are kept ordered
 * by segment, so the output order does not depend on the catalog's order.
 */
#include "tools/i18n_compiler/key_header.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "tools/i18n_compiler/table_source.h"

namespace tw::translations {

namespace {

// C++20's keywords and alternative tokens: none of them can name a constant or a namespace.
constexpr std::string_view kKeywords[] = {
    "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
    "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
    "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
    "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
    "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
    "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
    "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
    "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
    "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
    "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
    "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
    "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
    "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
    "xor_eq",
};

// Exact, case-sensitive match: "New" is not a keyword and keeps its name.
bool isKeyword(std::string_view name) { return std::ranges::find(kKeywords, name) != std::end(kKeywords); }

// i18next's plural suffixes, as lib/i18n/plural.h names the categories.
constexpr std::array<std::string_view, 6> kPluralSuffixes{"zero", "one", "two", "few", "many", "other"};

struct PluralSplit {
  std::string_view base;
  std::string_view form;
};

// "summaryAccounts_one" -> {"summaryAccounts", "one"}; none for a name without a plural suffix.
std::optional<PluralSplit> splitPlural(std::string_view segment) {
  // The last underscore splits, so "a_b_one" gives base "a_b" and form "one"; a leading underscore
  // ("_one") is refused so that the base is never empty.
  const auto underscore = segment.rfind('_');
  if (underscore == std::string_view::npos || underscore == 0) return std::nullopt;
  const std::string_view suffix = segment.substr(underscore + 1);
  // The suffix must match exactly: "key_Other" and "key_" stay plain keys.
  if (std::ranges::find(kPluralSuffixes, suffix) == kPluralSuffixes.end()) return std::nullopt;
  return PluralSplit{segment.substr(0, underscore), suffix};
}

struct Node {
  std::string dotted;  // the key, or the start that the keys inside share
  bool isKey = false;
  std::vector<std::string> pluralForms;               // in the file's order, empty for a plain key
  // Byte order of the segments fixes the order of the generated header; the transparent comparator
  // accepts lookups by view.
  std::map<std::string, Node, std::less<>> children;  // by segment
};

std::string joinCpp(std::string_view prefix, std::string_view name) {
  return prefix.empty() ? std::string(name) : std::string(prefix) + "::" + std::string(name);
}

// Fails when a name is both a key and a namespace, or two names of one namespace get one C++ name.
Result<void> checkNames(const Node& node, std::string_view cppPrefix) {
  // One map per namespace level, so equal C++ names in different namespaces do not clash, while
  // "not-found" and "not_found" in one namespace both become not_found and fail.
  std::map<std::string, const Node*> byCppName;
  for (const auto& [segment, child] : node.children) {
    // Catalog keys "a.b" and "a.b.c" make node b a key with a child; so do "a_one" and "a.x" for
    // node a.
    if (child.isKey && !child.children.empty()) {
      return Error("'" + child.dotted + "' is both a key and the start of the key '" +
                   child.children.begin()->second.dotted + "'");
    }
    const std::string name = cppName(segment);
    auto [at, fresh] = byCppName.emplace(name, &child);
    if (!fresh) {
      return Error("'" + at->second->dotted + "' and '" + child.dotted +
                   "' would both be named tr::" + joinCpp(cppPrefix, name) + "; rename one of them");
    }
    // The recursion carries the C++ path, so a clash deep in the tree is reported under its full
    // tr:: name.
    TW_CHECK(checkNames(child, joinCpp(cppPrefix, name)));
  }
  return Ok{};
}

void writeNode(const Node& node, std::string& out) {
  for (const auto& [segment, child] : node.children) {
    const std::string name = cppName(segment);
    if (child.isKey) {
      // The value is the dotted key without its plural suffix: "stats.total_one" and
      // "stats.total_other" give total{"stats.total"} followed by "// plural: one other".
      out += "inline constexpr ::tw::i18n::Key " + name + "{" + cppStringLiteral(child.dotted) + "};";
      if (!child.pluralForms.empty()) {
        out += "  // plural:";
        for (const std::string& form : child.pluralForms) out += " " + form;
      }
      out += "\n";
    } else {
      out += "namespace " + name + " {\n";
      writeNode(child, out);
      out += "}  // namespace " + name + "\n";
    }
  }
}

}  // namespace

// Every byte is tested as ASCII, so each byte of a multibyte UTF-8 character becomes its own '_':
// "café" gives "caf__".
std::string cppName(std::string_view segment) {
  std::string name;
  // One extra byte for a possible leading or trailing '_'.
  name.reserve(segment.size() + 1);
  for (const char c : segment) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    name += allowed ? c : '_';
  }
  // An empty segment, as in "a..b" or a trailing dot, becomes "_".
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) name.insert(name.begin(), '_');
  // A name starting with '_' or a digit-led name is never a keyword, so this check follows the
  // digit fix.
  if (isKeyword(name)) name += '_';
  return name;
}

Result<std::string> keyHeader(std::span<const CatalogEntry> entries, std::string_view sourceName) {
  Node root;
  for (const CatalogEntry& entry : entries) {
    Node* node = &root;
    std::string_view rest = entry.key;
    while (true) {
      const auto dot = rest.find('.');
      std::string_view segment = rest.substr(0, dot);
      std::optional<PluralSplit> plural;
      // Only the last segment is tested for a plural suffix, so "a_one.b" keeps "a_one" as a
      // namespace.
      if (dot == std::string_view::npos) {
        plural = splitPlural(segment);
        if (plural) segment = plural->base;
      }
      auto [at, fresh] = node->children.try_emplace(std::string(segment));
      if (fresh) {
        // segment views into entry.key, so the pointer difference gives the prefix before it, dots
        // included; for "stats.total_one" dotted becomes "stats.total".
        const std::string_view done(entry.key.data(), static_cast<std::size_t>(segment.data() - entry.key.data()));
        at->second.dotted = std::string(done) + std::string(segment);
      }
      node = &at->second;
      if (dot == std::string_view::npos) {
        node->isKey = true;
        if (plural) node->pluralForms.emplace_back(plural->form);
        break;
      }
      rest.remove_prefix(dot + 1);
    }
  }
  // Names are checked before any output, so a failure yields no partial header.
  TW_CHECK(checkNames(root, ""));

  std::string out = "// Generated by tools/i18n_compiler from " + std::string(sourceName) +
                    ", the reference language's keys: edit that file, not this one.\n"
                    "#pragma once\n"
                    "#include \"lib/i18n/key.h\"\n\n"
                    "// Named as the translation files name the keys, not by the code's convention.\n"
                    "// NOLINTBEGIN(readability-identifier-naming)\n"
                    "namespace tw::tr {\n\n";
  writeNode(root, out);
  out += "\n}  // namespace tw::tr\n// NOLINTEND(readability-identifier-naming)\n";
  return out;
}

}  // namespace tw::translations
