/*
 * Passes valid UTF-8 through; otherwise each byte is read as ISO-8859-1, and bytes from 0x80 up
 * become two UTF-8 bytes: 0xB7 gives C2 B7.
 */
#include "server/src/core/text.h"

namespace tw::server {

std::string headerValueText(std::string_view in) {
  if (isValidUtf8(in)) return std::string(in);
  std::string out;
  out.reserve(in.size() * 2);
  for (unsigned char c : in) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace tw::server
