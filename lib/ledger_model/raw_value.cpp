#include "lib/ledger_model/raw_value.h"

namespace tw::ledger {

const RawValue& RawValue::operator[](std::string_view key) const {
  static const RawValue kAbsent;
  if (type == JsonType::Object)
    for (const auto& [name, value] : members)
      if (name == key) return value;
  return kAbsent;
}

RawValue& RawValue::member(std::string_view key) {
  type = JsonType::Object;
  for (auto& [name, value] : members)
    if (name == key) return value;
  return members.emplace_back(std::string(key), RawValue{}).second;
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
