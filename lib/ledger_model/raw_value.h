#pragma once
// A JSON value as it arrived, before any reading rule has looked at it. The rules take these, so
// that the snapshot reader (which fills them straight from the text, member by member) and an
// editor holding some other JSON value share one implementation of each rule.
//
// Only what a rule can use is kept: nested content below kMaxRawDepth is skipped and recorded by
// its type alone, so a hostile record cannot make the reader build a deep tree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::ledger {

enum class JsonType : std::uint8_t { Absent, Null, Boolean, Number, String, Array, Object };

inline constexpr std::size_t kMaxRawDepth = 4;

struct RawMember;

struct RawValue {
  JsonType type = JsonType::Absent;
  bool boolean = false;
  double number = 0;  // may be infinite: JSON text like 1e400 reads as Infinity, as in browsers
  std::string string;
  std::vector<RawValue> items;     // arrays
  std::vector<RawMember> members;  // objects; a repeated key keeps its last value

  static RawValue ofNumber(double value);
  static RawValue ofString(std::string value);
  static RawValue ofBoolean(bool value);

  bool isString() const { return type == JsonType::String; }
  bool isNumber() const { return type == JsonType::Number; }
  bool isBoolean() const { return type == JsonType::Boolean; }
  bool isArray() const { return type == JsonType::Array; }
  bool isObject() const { return type == JsonType::Object; }

  // A member of an object; a shared absent value for anything else.
  const RawValue& operator[](std::string_view key) const;
  // Sets a member of an object (the last of repeated keys wins).
  RawValue& member(std::string_view key);
  // Back to absent, keeping the storage for the next value.
  void clear();
};

struct RawMember {
  std::string name;
  RawValue value;
};

}  // namespace tw::ledger
