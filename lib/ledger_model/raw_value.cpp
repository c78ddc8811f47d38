/*
 * Member lookup, member insertion, factories and reset for RawValue. Objects keep their members in
 * a vector searched in order, so each lookup is linear in the member count.
 */
#include "lib/ledger_model/raw_value.h"

namespace tw::ledger {

const RawValue& RawValue::operator[](std::string_view key) const {
  static const RawValue kAbsent;
  // Non-objects and missing keys both return the shared absent value, so lookups chain, as in
  // value["a"]["b"].
  if (type == JsonType::Object)
    for (const auto& [name, value] : members)
      if (name == key) return value;
  return kAbsent;
}

RawValue& RawValue::member(std::string_view key) {
  // Makes the value an object whatever it was, and returns the existing member for a key already
  // present, so each key is stored once.
  type = JsonType::Object;
  for (auto& [name, value] : members)
    if (name == key) return value;
  members.push_back(RawMember{std::string(key), RawValue{}});
  return members.back().value;
}

RawValue RawValue::ofNumber(double value) {
  RawValue raw;
  raw.type = JsonType::Number;
  raw.number = value;
  return raw;
}

RawValue RawValue::ofString(std::string value) {
  RawValue raw;
  raw.type = JsonType::String;
  raw.string = std::move(value);
  return raw;
}

RawValue RawValue::ofBoolean(bool value) {
  RawValue raw;
  raw.type = JsonType::Boolean;
  raw.boolean = value;
  return raw;
}

void RawValue::clear() {
  type = JsonType::Absent;
  boolean = false;
  number = 0;
  string.clear();
  items.clear();
  members.clear();
}

}  // namespace tw::ledger
