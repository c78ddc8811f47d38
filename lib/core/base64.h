#pragma once
// Base64 (RFC 4648): the standard alphabet with padding for bodies and e-mail, the URL-safe one
// without padding for tokens that travel in links. Shared by the front end, shell and server.
#include <optional>
#include <string>
#include <string_view>

namespace tw {

enum class Base64Alphabet { Standard, UrlSafe };

std::string base64Encode(std::string_view bytes, Base64Alphabet alphabet = Base64Alphabet::Standard, bool pad = true);
// Appends the standard padded Base64 of `bytes` to `out`. Pieces appended one after another read
// as the Base64 of their concatenation when every piece but the last is a whole number of 3-byte
// groups: so a large value can be written a slice at a time.
void appendBase64(std::string& out, std::string_view bytes);
// Standard alphabet with padding. Empty optional for text that is not canonical Base64: wrong
// length, a character outside the alphabet, data after padding or non-zero padding bits.
std::optional<std::string> base64Decode(std::string_view text);
// The same, appended to `out` (a large value's bytes go where they are wanted without a copy);
// false, with `out` as it was, for text that is not canonical Base64.
bool appendBase64Decoded(std::string& out, std::string_view text);

}  // namespace tw
