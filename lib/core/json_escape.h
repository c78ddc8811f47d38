#pragma once
// JSON's one-letter string escapes, shared by the readers of JSON text (the protocol's scanner,
// the ledger's reader) so that they agree on them.
#include <optional>

namespace tw {

// The character a one-letter escape stands for (\" \\ \/ \b \f \n \r \t); none for any other
// letter, "u" included.
constexpr std::optional<char> jsonEscapedChar(char letter) {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return letter;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return std::nullopt;
  }
}

}  // namespace tw
