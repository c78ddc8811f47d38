/*
 * Reads request bodies that must be one JSON object and writes JSON text. parseJsonObject checks
 * in this order: blank text gives an empty object, a nesting deeper than kMaxJsonDepth is refused
 * by a character scan before parsing, then come a parse failure and a non-object top level. The
 * first problem found is reported.
 */
#include "server/src/api/json_body.h"

namespace tw::server::api {

std::size_t jsonNestingDepth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  // Brackets inside strings are ignored, including after escaped quotes, and a stray closing
  // bracket never takes the depth below zero. Example: {"a":[1,"]"]} gives 2.
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

ParsedBody parseJsonObject(std::string_view body) {
  ParsedBody out;
  bool blank = true;
  for (char c : body) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      blank = false;
      break;
    }
  }
  if (blank) {
    out.value = json::object();
    return out;
  }
  if (jsonNestingDepth(body) > kMaxJsonDepth) {
    out.problem = BodyProblem::tooDeep;
    return out;
  }
  json parsed = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    out.problem = BodyProblem::malformed;
    return out;
  }
  if (!parsed.is_object()) {
    out.problem = BodyProblem::notObject;
    return out;
  }
  out.value = std::move(parsed);
  return out;
}

// Compact output, with non-ASCII left unescaped.
std::string dumpJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

const std::string* stringMember(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

}  // namespace tw::server::api
