#pragma once
// Reading and writing the JSON bodies of the API. Every type of the protocol has
//
//   static Decoded<T> fromJson(const Json&);   // the first missing, mistyped or oversized member
//   Json toJson() const;
//
// made from its list of fields where it has one (lib/protocol/json_fields.h), and is read through
// an ObjectReader, so that every reader checks types and sizes the same way and says what was
// wrong in the same words.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/protocol/errors.h"

namespace tw::protocol {

// Bodies nest no deeper than this; deeper text is refused before the parser recurses into it.
inline constexpr std::size_t kMaxJsonDepth = 64;

// The deepest nesting of arrays and objects in JSON text, counted without parsing.
std::size_t jsonNestingDepth(std::string_view text);

// A body that must be one JSON object. Blank text counts as an empty object: clients send no
// body where nothing needs saying.
Decoded<Json> parseJsonObject(std::string_view text);

// One member of a JSON object as its text stands: the key (unescaped) and the value's own text.
struct JsonMemberSpan {
  std::string key;
  std::string_view value;  // into the scanned text
};

// The top-level members of the object `text` holds, in text order, checked as JSON but never
// built into a tree: the bodies that carry a ledger are tens of megabytes, and only the few small
// members beside it are looked at. Strings (with their escapes) and nested values are skipped as
// they stand; malformed text, any other value than an object (blank text too) and nesting deeper
// than kMaxJsonDepth are refused. Bytes inside strings are not checked as UTF-8: whoever reads a
// value does that.
Decoded<std::vector<JsonMemberSpan>> scanJsonObject(std::string_view text);

// The member named `key` (the last one, as JSON.parse keeps the last of repeated keys), or none.
const JsonMemberSpan* findMemberSpan(const std::vector<JsonMemberSpan>& members, std::string_view key);

// The number a value's text spells, or none when it is not a number or not finite.
std::optional<double> jsonNumber(std::string_view value);

// A number as JSON text: integral values as integers ("3", never "3.0"), others in their
// shortest form; NaN and the infinities, which JSON cannot hold, as "null".
std::string jsonNumberText(double value);

// JSON text that never throws: invalid UTF-8 in strings is replaced, not an exception.
std::string dumpJson(const Json& value);

// Lenient reads of stored documents, where a member of the wrong type counts as absent.
const Json* findMember(const Json& object, std::string_view name);  // none unless `object` has it
std::optional<double> finiteNumber(const Json* value);
const std::string* nonEmptyString(const Json* value);

template <class T>
Decoded<T> decode(std::string_view text) {
  auto json = parseJsonObject(text);
  if (!json) return Unexpected{std::move(json).error()};
  return T::fromJson(*json);
}

template <class T>
std::string encode(const T& value) {
  return dumpJson(value.toJson());
}

// Reads the members of one object. The first problem is kept, and every later read answers a
// default without looking, so a reader is a straight list of reads followed by finish().
class ObjectReader {
 public:
  explicit ObjectReader(const Json& json, std::string_view what = "The body");

  // A string of at most `maxBytes`.
  std::string string(std::string_view key, std::size_t maxBytes, ErrorCode code = ErrorCode::BadRequest);
  // Absent and null are none.
  std::optional<std::string> optionalString(std::string_view key, std::size_t maxBytes,
                                            ErrorCode code = ErrorCode::BadRequest);
  // The same as a view into the JSON, for values too large to copy (a request's body); it lives
  // as long as the JSON does.
  std::optional<std::string_view> optionalStringView(std::string_view key, std::size_t maxBytes,
                                                     ErrorCode code = ErrorCode::BadRequest);
  // A member that must be there, as a string or as null (none): for a value whose absence
  // means something, so that a forgotten member is not read as that meaning.
  std::optional<std::string> nullableString(std::string_view key, std::size_t maxBytes,
                                            ErrorCode code = ErrorCode::BadRequest);
  // A string cut (not refused) after `maxChars` code points; absent and null are none.
  std::optional<std::string> cutText(std::string_view key, std::size_t maxChars);
  bool boolean(std::string_view key, ErrorCode code = ErrorCode::BadRequest);
  std::optional<bool> optionalBoolean(std::string_view key, ErrorCode code = ErrorCode::BadRequest);
  // A whole number that fits in 64 bits.
  std::int64_t integer(std::string_view key, ErrorCode code = ErrorCode::BadRequest);
  std::optional<std::int64_t> optionalInteger(std::string_view key, ErrorCode code = ErrorCode::BadRequest);
  // A finite number; absent and null are none.
  std::optional<double> optionalNumber(std::string_view key, ErrorCode code = ErrorCode::BadRequest);
  // Any JSON object, kept as it is.
  Json object(std::string_view key, ErrorCode code = ErrorCode::BadRequest);

  template <class T>
  T nested(std::string_view key) {
    const Json* value = member(key, ErrorCode::BadRequest, true);
    if (!value) return T{};
    auto read = T::fromJson(*value);
    if (!read) {
      fail(read.error().code, "\"" + std::string(key) + "\": " + read.error().message);
      return T{};
    }
    return std::move(read).value();
  }

  // A list of at most `maxItems` items (PAYLOAD_TOO_LARGE beyond). Items that do not read are
  // refused, or skipped with `skipInvalid`.
  template <class T>
  std::vector<T> list(std::string_view key, std::size_t maxItems, bool skipInvalid = false) {
    std::vector<T> out;
    const Json* value = member(key, ErrorCode::BadRequest, true);
    if (!value) return out;
    if (!value->is_array()) {
      fail(ErrorCode::BadRequest, "\"" + std::string(key) + "\" must be a list.");
      return out;
    }
    if (value->size() > maxItems) {
      fail(ErrorCode::PayloadTooLarge,
           "\"" + std::string(key) + "\" holds more than " + std::to_string(maxItems) + " items.");
      return out;
    }
    for (const Json& item : *value) {
      auto read = T::fromJson(item);
      if (read) {
        out.push_back(std::move(read).value());
      } else if (!skipInvalid) {
        fail(read.error().code, "\"" + std::string(key) + "\": " + read.error().message);
        return {};
      }
    }
    return out;
  }

  // As list(), but absent and null are an empty list.
  template <class T>
  std::vector<T> optionalList(std::string_view key, std::size_t maxItems, bool skipInvalid = false) {
    if (!member(key, ErrorCode::BadRequest, false)) return {};
    return list<T>(key, maxItems, skipInvalid);
  }

  // A problem the caller found in a value it read (out of range, say), kept like the reader's own.
  void refuse(std::string message, ErrorCode code = ErrorCode::BadRequest) { fail(code, std::move(message)); }

  bool ok() const { return !error_; }

  template <class T>
  Decoded<T> finish(T value) {
    if (error_) return Unexpected{*error_};
    return value;
  }

 private:
  // The member, or null when it is absent (a problem if `required`) or the reader has failed.
  const Json* member(std::string_view key, ErrorCode code, bool required);
  // The text of `value` when it is a string of at most `maxBytes`; none (the problem noted) when
  // it is not, and none when there is no value.
  const std::string* text(const Json* value, std::string_view key, std::size_t maxBytes, ErrorCode code);
  void fail(ErrorCode code, std::string message);
  void mistyped(std::string_view key, const char* wanted, ErrorCode code);

  const Json& json_;
  std::optional<DecodeError> error_;
};

}  // namespace tw::protocol
