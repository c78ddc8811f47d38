/*
 * Converts a protocol-library JSON value into a RawValue by its type, recursing into arrays and
 * objects while a depth budget lasts. Below that budget, an array or object keeps only its type.
 */
#include "lib/ledger_model/protocol_json.h"

#include "lib/core/utf8.h"

namespace tw::ledger {

// Each level down spends one unit of depth. Called with depth 1, an object's members are converted
// with depth 0, so a nested object among them arrives with no members.
RawValue rawValueFromJson(const protocol::Json& json, std::size_t depth) {
  RawValue out;
  switch (json.type()) {
    case protocol::Json::value_t::null:
    case protocol::Json::value_t::discarded:
      out.type = JsonType::Null;
      break;
    case protocol::Json::value_t::boolean:
      out.type = JsonType::Boolean;
      out.boolean = json.get<bool>();
      break;
    case protocol::Json::value_t::number_integer:
    case protocol::Json::value_t::number_unsigned:
    case protocol::Json::value_t::number_float:
      out.type = JsonType::Number;
      // All three number kinds become a double, so integers beyond 2^53 lose precision.
      out.number = json.get<double>();
      break;
    case protocol::Json::value_t::string:
      out.type = JsonType::String;
      // The snapshot reader never hands the rules invalid UTF-8; neither does this.
      out.string = utf8Lossy(json.get_ref<const std::string&>());
      break;
    case protocol::Json::value_t::binary:
      // Binary content is kept as an array with no items.
      out.type = JsonType::Array;
      break;
    case protocol::Json::value_t::array:
      out.type = JsonType::Array;
      if (depth > 0)
        for (const auto& item : json) out.items.push_back(rawValueFromJson(item, depth - 1));
      break;
    case protocol::Json::value_t::object:
      out.type = JsonType::Object;
      if (depth > 0)
        for (const auto& [key, value] : json.items())
          out.members.push_back(RawMember{key, rawValueFromJson(value, depth - 1)});
      break;
  }
  return out;
}

}  // namespace tw::ledger
