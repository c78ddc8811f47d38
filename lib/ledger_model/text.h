#pragma once
// The browser's string operations that the reading rules name (trim, toLowerCase, upper-casing a
// first letter, slicing by UTF-16 units), on UTF-8 text, so that a record reads the same here as
// in the web client.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw::ledger {

// JavaScript's white space and line terminators (what String.prototype.trim removes).
bool isJsWhitespace(std::uint32_t codePoint);
std::string_view trimJs(std::string_view text);

// Lower case for Latin, Greek, Cyrillic and the other scripts with simple one-to-one case pairs
// up to U+052F; other text unchanged.
std::string toLowerJs(std::string_view text);
// The first code point upper-cased (ß becomes SS); "tr" and "az" locales make i an İ.
std::string upperFirst(std::string_view text, std::string_view locale = {});

// The prefix of at most `units` UTF-16 code units; a pair that would be cut is left out whole.
std::string_view cutUtf16(std::string_view text, std::size_t units);

// Decodes one code point of valid UTF-8 at `i`, advancing `i`.
std::uint32_t decodeUtf8(std::string_view text, std::size_t& i);
void appendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace tw::ledger
