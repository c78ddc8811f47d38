#pragma once
// A protocol type's JSON, both ways, from its list of fields (lib/protocol/fields.h). The
// protocol's own sources define each type's members with it:
//
//   Decoded<EmailRequest> EmailRequest::fromJson(const Json& json) { return readFields<EmailRequest>(json); }
//   Json EmailRequest::toJson() const { return writeFields(*this); }
//
// Strict reads go through an ObjectReader, so they refuse what it refuses in its words; lenient
// reads (answers a client must take from any server) never fail.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/protocol/fields.h"
#include "lib/protocol/json.h"

namespace tw::protocol {
namespace fields_detail {

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool kIsVector = false;
template <class T>
inline constexpr bool kIsVector<std::vector<T>> = true;

template <class T>
constexpr std::string_view nameOf() {
  if constexpr (requires { T::kJsonName; }) {
    return T::kJsonName;
  } else {
    return "The body";
  }
}

template <class Value>
Json valueJson(const Value& value) {
  if constexpr (std::is_same_v<Value, double>) {
    return Json::parse(jsonNumberText(value));  // whole numbers as integers
  } else if constexpr (kIsVector<Value>) {
    Json list = Json::array();
    for (const auto& item : value) list.push_back(valueJson(item));
    return list;
  } else if constexpr (requires { value.toJson(); }) {
    return value.toJson();
  } else {
    return Json(value);
  }
}

template <class Owner, class Member>
void write(Json& json, const Owner& value, const Field<Owner, Member>& field) {
  const Member& member = value.*(field.member);
  if constexpr (kIsOptional<Member>) {
    if (member) {
      json[std::string(field.key)] = valueJson(*member);
    } else if (field.nullWhenNone) {
      json[std::string(field.key)] = nullptr;
    }
  } else {
    json[std::string(field.key)] = valueJson(member);
  }
}

// Strings and lists read from outside are bounded: a field without its bound does not compile.
template <class T, std::size_t I>
constexpr void requireBound() {
  constexpr auto kField = std::get<I>(T::kFields);
  using Member = typename decltype(kField)::MemberType;
  if constexpr (std::is_same_v<Member, std::string> || std::is_same_v<Member, std::optional<std::string>> ||
                kIsVector<Member>) {
    static_assert(kField.limit > 0, "a string or list field needs its bound");
  }
}

template <class Owner, class Member>
void read(ObjectReader& r, Owner& out, const Field<Owner, Member>& field) {
  Member& member = out.*(field.member);
  if constexpr (std::is_same_v<Member, std::string>) {
    if (!field.mayBeAbsent) {
      member = r.string(field.key, field.limit, field.code);
    } else if (auto text = r.optionalString(field.key, field.limit, field.code)) {
      member = std::move(*text);
    }
  } else if constexpr (std::is_same_v<Member, std::optional<std::string>>) {
    member = r.optionalString(field.key, field.limit, field.code);
  } else if constexpr (std::is_same_v<Member, bool>) {
    if (!field.mayBeAbsent) {
      member = r.boolean(field.key, field.code);
    } else if (auto flag = r.optionalBoolean(field.key, field.code)) {
      member = *flag;
    }
  } else if constexpr (std::is_same_v<Member, std::optional<bool>>) {
    member = r.optionalBoolean(field.key, field.code);
  } else if constexpr (std::is_same_v<Member, std::int64_t>) {
    if (!field.mayBeAbsent) {
      member = r.integer(field.key, field.code);
    } else if (auto number = r.optionalInteger(field.key, field.code)) {
      member = *number;
    }
  } else if constexpr (std::is_same_v<Member, std::optional<std::int64_t>>) {
    member = r.optionalInteger(field.key, field.code);
  } else if constexpr (std::is_same_v<Member, std::optional<double>>) {
    member = r.optionalNumber(field.key, field.code);
  } else if constexpr (std::is_same_v<Member, Json>) {
    member = r.object(field.key, field.code);
  } else if constexpr (kIsVector<Member>) {
    member = r.list<typename Member::value_type>(field.key, field.limit, field.skipInvalidItems);
  } else if constexpr (std::is_class_v<Member>) {
    member = r.nested<Member>(field.key);
  } else {
    static_assert(sizeof(Member) == 0, "no strict reading for this member type");
  }
}

template <class Owner, class Member>
void readLeniently(const Json& json, Owner& out, const Field<Owner, Member>& field) {
  Member& member = out.*(field.member);
  const Json* value = findMember(json, field.key);
  if constexpr (std::is_same_v<Member, std::string> || std::is_same_v<Member, std::optional<std::string>>) {
    if (value && value->is_string() && (field.limit == 0 || value->get_ref<const std::string&>().size() <= field.limit))
      member = value->get<std::string>();
  } else if constexpr (std::is_same_v<Member, bool> || std::is_same_v<Member, std::optional<bool>>) {
    if (value && value->is_boolean()) member = value->get<bool>();
  } else if constexpr (std::is_same_v<Member, std::optional<double>>) {
    member = finiteNumber(value);
  } else {
    static_assert(sizeof(Member) == 0, "no lenient reading for this member type");
  }
}

template <class T, std::size_t... I>
void readAll(ObjectReader& r, T& out, std::index_sequence<I...>) {
  (requireBound<T, I>(), ...);
  (read(r, out, std::get<I>(T::kFields)), ...);
}

}  // namespace fields_detail

// The first missing, mistyped or oversized member refuses the whole value.
template <HasJsonFields T>
Decoded<T> readFields(const Json& json) {
  ObjectReader r(json, fields_detail::nameOf<T>());
  T out{};
  fields_detail::readAll(r, out,
                         std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(T::kFields)>>>{});
  return r.finish(std::move(out));
}

// Whatever reads: a member that is absent or of another type keeps its default, and anything but
// an object reads as one without members.
template <HasJsonFields T>
T readFieldsLeniently(const Json& json) {
  T out{};
  std::apply([&](const auto&... field) { (fields_detail::readLeniently(json, out, field), ...); }, T::kFields);
  return out;
}

template <HasJsonFields T>
Json writeFields(const T& value) {
  Json json = Json::object();
  std::apply([&](const auto&... field) { (fields_detail::write(json, value, field), ...); }, T::kFields);
  return json;
}

}  // namespace tw::protocol
