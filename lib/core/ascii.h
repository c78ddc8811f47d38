#pragma once
// ASCII-only text helpers for protocol text (header names, schemes, tokens), where locale rules
// must not apply: "I" lower-cases to "i" whatever the user's language.
#include <string>
#include <string_view>

namespace tw {

constexpr char toLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string toLowerAscii(std::string_view text);

// Equal when compared without regard to the case of ASCII letters.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

constexpr bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Without leading and trailing ASCII white space.
std::string_view trimAscii(std::string_view text);

}  // namespace tw
