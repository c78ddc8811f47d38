#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::server::http {

// Percent-decoding and -encoding themselves are lib/core/percent_encoding.h: strict decoding,
// so that "%zz" never turns into some other byte.

// The path's segments, each decoded on its own so that an encoded "/" stays inside its segment.
// Answers nothing when a segment does not decode or holds a NUL byte.
std::optional<std::vector<std::string>> decodePathSegments(std::string_view path);

// The first value of `name` in a query string, decoded.
std::optional<std::string> queryParam(std::string_view query, std::string_view name);

}  // namespace tw::server::http
