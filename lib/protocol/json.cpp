/*
 * Low-level JSON helpers shared by the protocol types. The size of a body is bounded before it is
 * built: jsonNestingDepth measures nesting without parsing, and parseJsonObject refuses deep
 * bodies before the JSON library reads them. Scanner checks a top-level object in one pass and
 * returns each member's key and the raw text of its value. The number helpers go through the JSON
 * library, so their text does not depend on the locale. ObjectReader reads a parsed object member
 * by member and keeps only the first failure, so later reads return defaults and the caller checks
 * the error once.
 */
#include "lib/protocol/json.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "lib/core/json_escape.h"
#include "lib/core/utf8.h"

namespace tw::protocol {

// Counts only brackets outside strings, so ["{{"] has depth 1. It does not check that the text is
// valid or balanced, and an extra closer never takes the count below zero.
std::size_t jsonNestingDepth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is used up whatever it is, so an escaped quote does not
      // end the string.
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

namespace {

constexpr const char* kNotJson = "The body is not valid JSON.";
constexpr const char* kNotObject = "The body must be a JSON object.";
constexpr const char* kTooDeep = "The JSON body is nested too deeply.";

// Writes one to four UTF-8 bytes; e.g. U+00E9 gives 0xC0|3 and 0x80|0x29, that is 0xC3 0xA9.
void appendCodePoint(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Walks JSON text once, skipping values without building them. Recursion follows the nesting,
// which is bounded by kMaxJsonDepth before it goes deeper.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // Accepts exactly one object, with whitespace around it. Each member's value is kept as the text
  // it spans, and members with the same key all appear in order.
  Decoded<std::vector<JsonMemberSpan>> members() {
    std::vector<JsonMemberSpan> out;
    skipSpace();
    // The first character after any whitespace must open an object; anything else gets the
    // not-an-object message, not the invalid-JSON one.
    if (p_ == end_ || *p_ != '{') return DecodeError{ErrorCode::BadRequest, kNotObject};
    ++p_;
    skipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
    } else {
      while (true) {
        JsonMemberSpan member;
        // Only keys are unescaped; values are checked but never built.
        if (p_ == end_ || *p_ != '"' || !string(&member.key)) return failure();
        skipSpace();
        if (p_ == end_ || *p_ != ':') return failure();
        ++p_;
        skipSpace();
        const char* start = p_;
        // A member value is at depth 1, so an object directly under the root counts as depth 2, as
        // in jsonNestingDepth.
        if (!value(1)) return failure();
        member.value = std::string_view(start, static_cast<std::size_t>(p_ - start));
        out.push_back(std::move(member));
        skipSpace();
        if (p_ < end_ && *p_ == ',') {
          ++p_;
          skipSpace();
          continue;
        }
        if (p_ < end_ && *p_ == '}') {
          ++p_;
          break;
        }
        return failure();
      }
    }
    skipSpace();
    // Anything but whitespace after the closing brace, such as a second object, fails.
    if (p_ != end_) return failure();
    return out;
  }

 private:
  // Gives the depth message once the limit has been hit anywhere in the scan; any other failure
  // reads as invalid JSON.
  DecodeError failure() const { return DecodeError{ErrorCode::BadRequest, tooDeep_ ? kTooDeep : kNotJson}; }

  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // `depth`: the containers the value sits in.
  bool value(std::size_t depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
      case '[':
        // The depth is raised before the limit check, so with a limit of N the container that
        // would be the (N+1)th level fails.
        return container(depth + 1);
      case '"':
        return string(nullptr);
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        // Any other character is tried as a number, which fails unless it is '-' or a digit.
        return number();
    }
  }

  bool container(std::size_t depth) {
    if (depth > kMaxJsonDepth) {
      tooDeep_ = true;
      return false;
    }
    // Objects and arrays share one loop; in an object each element must first have a quoted key
    // and a colon.
    const char close = *p_ == '{' ? '}' : ']';
    ++p_;
    skipSpace();
    if (p_ < end_ && *p_ == close) {
      ++p_;
      return true;
    }
    while (true) {
      if (close == '}') {
        if (p_ == end_ || *p_ != '"' || !string(nullptr)) return false;
        skipSpace();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        skipSpace();
      }
      if (!value(depth)) return false;
      skipSpace();
      if (p_ == end_) return false;
      if (*p_ == close) {
        ++p_;
        return true;
      }
      // A trailing comma as in "[1,]" fails, because the next value() call meets the closer and
      // tries it as a number.
      if (*p_ != ',') return false;
      ++p_;
      skipSpace();
    }
  }

  bool literal(std::string_view word) {
    // Only the bytes of the word are compared, so "nullx" passes here and fails in the caller at
    // the next delimiter.
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  bool digits() {
    const char* start = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }

  // Follows JSON's number grammar: no leading '+', and a '.' or an exponent needs digits after it.
  // "01" stops after the "0", and the caller then fails on the "1".
  bool number() {
    if (p_ < end_ && *p_ == '-') ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (!digits()) {
      return false;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
    }
    return true;
  }

  // Reads exactly four hex digits, most significant first: "00e9" gives 0xE9. Either case of
  // letter is accepted.
  bool hex4(std::uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      const char c = *p_;
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      out = out * 16 + digit;
    }
    return true;
  }

  // At the opening quote; unescapes into `out` when given. A lone surrogate becomes U+FFFD, as
  // the browser's decoder makes it.
  bool string(std::string* out) {
    ++p_;
    while (true) {
      // Copies the longest run of plain characters in one append. The run stops at a quote, a
      // backslash, a raw byte below 0x20 (which JSON refuses unescaped) or the end. Bytes from
      // 0x80 up pass through unchecked.
      const char* run = p_;
      while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
      if (out) out->append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
      if (*p_ == '"') {
        ++p_;
        return true;
      }
      ++p_;  // the backslash
      if (p_ == end_) return false;
      const char escape = *p_++;
      if (const auto plain = jsonEscapedChar(escape)) {
        if (out) *out += *plain;
        continue;
      }
      if (escape != 'u') return false;
      std::uint32_t unit = 0;
      if (!hex4(unit)) return false;
      if (unit >= 0xD800 && unit <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
        const char* back = p_;
        p_ += 2;
        std::uint32_t low = 0;
        if (!hex4(low)) return false;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else {
          p_ = back;  // not its pair: the next escape stands on its own
        }
      }
      if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
      if (out) appendCodePoint(*out, unit);
    }
  }

  const char* p_;
  const char* end_;
  // Set when the depth limit is hit, so failure() can name it after the whole scan has returned
  // false.
  bool tooDeep_ = false;
};

}  // namespace

Decoded<std::vector<JsonMemberSpan>> scanJsonObject(std::string_view text) { return Scanner(text).members(); }

// Searches from the back, so with repeated keys the last one wins; returns null when the key is
// absent.
const JsonMemberSpan* findMemberSpan(const std::vector<JsonMemberSpan>& members, std::string_view key) {
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->key == key) return &*it;
  }
  return nullptr;
}

// Through the JSON library rather than from_chars or strtod: the WebAssembly C++ library has no
// from_chars for doubles, and strtod and printf follow the process's locale (the desktop shell
// sets one), where a decimal point may be a comma.
std::optional<double> jsonNumber(std::string_view value) {
  // Leading whitespace, a '+' and any value that is not a number are refused before the library
  // parses the text.
  if (value.empty() || !(value.front() == '-' || (value.front() >= '0' && value.front() <= '9'))) return std::nullopt;
  const Json number = Json::parse(value, nullptr, /*allow_exceptions=*/false);
  if (!number.is_number()) return std::nullopt;
  const double result = number.get<double>();
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

std::string jsonNumberText(double value) {
  // NaN and the infinities have no JSON spelling, so they are written as null.
  if (!std::isfinite(value)) return "null";
  // Every integral double below 2^63 is exactly an int64; beyond, the shortest form is as short.
  if (value == std::trunc(value) && std::fabs(value) < 9.2e18) return std::to_string(static_cast<std::int64_t>(value));
  return Json(value).dump();
}

// Text of whitespace only, an empty body included, reads as an empty object, not an error.
Decoded<Json> parseJsonObject(std::string_view text) {
  bool blank = true;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      blank = false;
      break;
    }
  }
  if (blank) return Json::object();
  // The depth is measured before parsing, so a body nested too deeply is refused without being
  // built.
  if (jsonNestingDepth(text) > kMaxJsonDepth) {
    return DecodeError{ErrorCode::BadRequest, "The JSON body is nested too deeply."};
  }
  Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return DecodeError{ErrorCode::BadRequest, "The body is not valid JSON."};
  if (!parsed.is_object()) return DecodeError{ErrorCode::BadRequest, "The body must be a JSON object."};
  return parsed;
}

// Invalid UTF-8 inside strings is replaced instead of raising an exception. The output is compact,
// and non-ASCII characters are written as they are, not escaped.
std::string dumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Returns null for a non-object or an absent member; a member whose value is JSON null is
// returned, not treated as absent.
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

// The pointer refers into `value`, so it is good only while that JSON value lives and is not
// changed.
const std::string* nonEmptyString(const Json* value) {
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return nullptr;
  return &value->get_ref<const std::string&>();
}

// A reader over a non-object starts in the failed state, so every read after that returns its
// default.
ObjectReader::ObjectReader(const Json& json, std::string_view what) : json_(json) {
  if (!json_.is_object()) fail(ErrorCode::BadRequest, std::string(what) + " must be a JSON object.");
}

// Only the first failure is kept, so the message names the first problem found.
void ObjectReader::fail(ErrorCode code, std::string message) {
  if (!error_) error_ = DecodeError{code, std::move(message)};
}

void ObjectReader::mistyped(std::string_view key, const char* wanted, ErrorCode code) {
  fail(code, "\"" + std::string(key) + "\" must be " + wanted + ".");
}

// Returns null at once after any failure. For an optional read a null member counts as absent. For
// a required read a null member is returned and then fails its type check.
const Json* ObjectReader::member(std::string_view key, ErrorCode code, bool required) {
  if (error_) return nullptr;
  auto it = json_.find(key);
  if (it == json_.end() || (!required && it->is_null())) {
    if (required) fail(code, "\"" + std::string(key) + "\" is missing.");
    return nullptr;
  }
  return &*it;
}

// The length is counted in bytes, so "é" uses two of maxBytes; longer text is refused, not cut.
const std::string* ObjectReader::text(const Json* value, std::string_view key, std::size_t maxBytes, ErrorCode code) {
  if (!value) return nullptr;
  if (!value->is_string()) {
    mistyped(key, "a string", code);
    return nullptr;
  }
  const auto& content = value->get_ref<const std::string&>();
  if (content.size() > maxBytes) {
    fail(code, "\"" + std::string(key) + "\" is longer than " + std::to_string(maxBytes) + " bytes.");
    return nullptr;
  }
  return &content;
}

// A missing or invalid member gives an empty string, and the reader records the error.
std::string ObjectReader::string(std::string_view key, std::size_t maxBytes, ErrorCode code) {
  const std::string* value = text(member(key, code, true), key, maxBytes, code);
  return value ? *value : std::string();
}

std::optional<std::string> ObjectReader::optionalString(std::string_view key, std::size_t maxBytes, ErrorCode code) {
  const std::string* value = text(member(key, code, false), key, maxBytes, code);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<std::string_view> ObjectReader::optionalStringView(std::string_view key, std::size_t maxBytes,
                                                                 ErrorCode code) {
  const std::string* value = text(member(key, code, false), key, maxBytes, code);
  if (!value) return std::nullopt;
  return std::string_view(*value);
}

// The member must be present but may be null; null gives nullopt without an error.
std::optional<std::string> ObjectReader::nullableString(std::string_view key, std::size_t maxBytes, ErrorCode code) {
  const Json* value = member(key, code, true);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) {
    mistyped(key, "a string or null", code);
    return std::nullopt;
  }
  const std::string* read = text(value, key, maxBytes, code);
  if (!read) return std::nullopt;
  return *read;
}

// Unlike string(), an over-long value is shortened by truncateUtf8 to maxChars instead of being
// refused. An absent or null member gives nullopt.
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

// Presence is checked first, so boolean() does not report an absent or null member as missing; a
// member of the wrong type still fails.
std::optional<bool> ObjectReader::optionalBoolean(std::string_view key, ErrorCode code) {
  if (!member(key, code, false)) return std::nullopt;
  bool flag = boolean(key, code);
  if (error_) return std::nullopt;
  return flag;
}

// Takes any JSON integer that fits int64 and refuses unsigned ones above its maximum. A float is
// taken when it is whole and below 9.0e15 in size: 3e3 gives 3000, while 2.5 or 1e16 is refused.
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

std::optional<double> ObjectReader::optionalNumber(std::string_view key, ErrorCode code) {
  const Json* value = member(key, code, false);
  if (!value) return std::nullopt;
  auto number = finiteNumber(value);
  // A number that is not finite is reported as mistyped too. The nullopt returned then looks like
  // an absent member, so the caller must check the reader's error.
  if (!number) mistyped(key, "a number", code);
  return number;
}

// A missing member, or one that is not an object, records an error and gives an empty object; a
// member that is found is returned as a copy.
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
