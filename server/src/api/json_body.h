#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tw::server::api {

using json = nlohmann::json;

constexpr std::size_t kMaxJsonDepth = 64;

// The deepest nesting of arrays and objects in JSON text, counted without parsing, so that a
// hostile body is refused before the parser recurses into it.
std::size_t jsonNestingDepth(std::string_view text);

enum class BodyProblem { malformed, tooDeep, notObject };

struct ParsedBody {
  std::optional<json> value;  // set when the body is a JSON object
  BodyProblem problem = BodyProblem::malformed;
};

// A request body that must be one JSON object. An empty body counts as an empty object, since
// clients send no body where nothing needs saying.
ParsedBody parseJsonObject(std::string_view body);

// JSON text that never throws: invalid UTF-8 in strings is replaced, not an exception.
std::string dumpJson(const json& value);

// The member when it is a string; nothing when missing or of another type.
const std::string* stringMember(const json& object, std::string_view key);

}  // namespace tw::server::api
