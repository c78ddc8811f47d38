#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// Replaces every invalid UTF-8 sequence and every control character except tab, CR and LF
// with U+FFFD, so that text from headers or bodies can be stored and logged safely.
std::string sanitize_utf8(std::string_view in, bool keep_newlines = true);

// Text of an HTTP header value: UTF-8 when it is valid UTF-8, otherwise ISO-8859-1, which is
// what browsers send for characters like the middle dot "·" (one byte, 0xB7).
std::string header_value_text(std::string_view in);

// The first `max_chars` code points of valid UTF-8 text.
std::string truncate_utf8(std::string_view in, std::size_t max_chars);

std::size_t utf8_length(std::string_view in);

std::string to_lower_ascii(std::string_view in);
std::string_view trim(std::string_view in);

}  // namespace tw
