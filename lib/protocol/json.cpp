#include "lib/protocol/json.h"

#include <cmath>
#include <limits>

#include "lib/core/utf8.h"

namespace tw::protocol {

std::size_t jsonNestingDepth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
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
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

Decoded<Json> parseJsonObject(std::string_view text) {
  bool blank = true;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      blank = false;
      break;
    }
  }
  if (blank) return Json::object();
  if (jsonNestingDepth(text) > kMaxJsonDepth) {
    return DecodeError{ErrorCode::BadRequest, "The JSON body is nested too deeply."};
  }
  Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return DecodeError{ErrorCode::BadRequest, "The body is not valid JSON."};
  if (!parsed.is_object()) return DecodeError{ErrorCode::BadRequest, "The body must be a JSON object."};
  return parsed;
}

std::string dumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

const Json* findMember(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

std::optional<double> finiteNumber(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

const std::string* nonEmptyString(const Json* value) {
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return nullptr;
  return &value->get_ref<const std::string&>();
}

ObjectReader::ObjectReader(const Json& json, std::string_view what) : json_(json) {
  if (!json_.is_object()) fail(ErrorCode::BadRequest, std::string(what) + " must be a JSON object.");
}

void ObjectReader::fail(ErrorCode code, std::string message) {
  if (!error_) error_ = DecodeError{code, std::move(message)};
}

void ObjectReader::mistyped(std::string_view key, const char* wanted, ErrorCode code) {
  fail(code, "\"" + std::string(key) + "\" must be " + wanted + ".");
}

const Json* ObjectReader::member(std::string_view key, ErrorCode code, bool required) {
  if (error_) return nullptr;
  auto it = json_.find(key);
  if (it == json_.end() || (!required && it->is_null())) {
    if (required) fail(code, "\"" + std::string(key) + "\" is missing.");
    return nullptr;
  }
  return &*it;
}

std::string ObjectReader::string(std::string_view key, std::size_t maxBytes, ErrorCode code) {
  const Json* value = member(key, code, true);
  if (!value) return {};
  if (!value->is_string()) {
    mistyped(key, "a string", code);
    return {};
  }
  const auto& text = value->get_ref<const std::string&>();
  if (text.size() > maxBytes) {
    fail(code, "\"" + std::string(key) + "\" is longer than " + std::to_string(maxBytes) + " bytes.");
    return {};
  }
  return text;
}

std::optional<std::string> ObjectReader::optionalString(std::string_view key, std::size_t maxBytes, ErrorCode code) {
  if (!member(key, code, false)) return std::nullopt;
  std::string text = string(key, maxBytes, code);
  if (error_) return std::nullopt;
  return text;
}

std::optional<std::string> ObjectReader::cutText(std::string_view key, std::size_t maxChars) {
  const Json* value = member(key, ErrorCode::BadRequest, false);
  if (!value) return std::nullopt;
  if (!value->is_string()) {
    mistyped(key, "a string", ErrorCode::BadRequest);
    return std::nullopt;
  }
  return truncateUtf8(value->get_ref<const std::string&>(), maxChars);
}

bool ObjectReader::boolean(std::string_view key, ErrorCode code) {
  const Json* value = member(key, code, true);
  if (!value) return false;
  if (!value->is_boolean()) {
    mistyped(key, "true or false", code);
    return false;
  }
  return value->get<bool>();
}

std::optional<bool> ObjectReader::optionalBoolean(std::string_view key, ErrorCode code) {
  if (!member(key, code, false)) return std::nullopt;
  bool flag = boolean(key, code);
  if (error_) return std::nullopt;
  return flag;
}

std::int64_t ObjectReader::integer(std::string_view key, ErrorCode code) {
  const Json* value = member(key, code, true);
  if (!value) return 0;
  if (value->is_number_integer()) {
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
      mistyped(key, "a whole number", code);
      return 0;
    }
    return value->get<std::int64_t>();
  }
  // 1.5e12 is how some writers spell a whole number.
  if (value->is_number_float()) {
    double d = value->get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
  }
  mistyped(key, "a whole number", code);
  return 0;
}

std::optional<std::int64_t> ObjectReader::optionalInteger(std::string_view key, ErrorCode code) {
  if (!member(key, code, false)) return std::nullopt;
  std::int64_t n = integer(key, code);
  if (error_) return std::nullopt;
  return n;
}

Json ObjectReader::object(std::string_view key, ErrorCode code) {
  const Json* value = member(key, code, true);
  if (!value) return Json::object();
  if (!value->is_object()) {
    mistyped(key, "an object", code);
    return Json::object();
  }
  return *value;
}

}  // namespace tw::protocol
