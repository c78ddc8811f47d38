#pragma once
// Percent-encoding of URL parts, shared by the front end, the shell and the server.
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Decodes %XX escapes; fails on an escape that is not two hexadecimal digits.
std::optional<std::string> percentDecodeStrict(std::string_view text, bool plusIsSpace = false);
// Decodes %XX escapes; a malformed escape stays as it was written.
std::string percentDecode(std::string_view text, bool plusIsSpace = false);
// Escapes every byte but the unreserved characters (A-Z, a-z, 0-9, "-", "_", ".", "~").
std::string percentEncode(std::string_view text);

}  // namespace tw
