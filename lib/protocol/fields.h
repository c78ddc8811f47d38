#pragma once
// The JSON members of a protocol type, named once for both directions:
//
//   struct EmailRequest {
//     std::string email;
//     static constexpr auto kFields = std::tuple{field("email", &EmailRequest::email, kMaxEmailBytes)};
//     ...
//   };
//
// lib/protocol/json_fields.h reads and writes a type from its list; this header only describes it,
// so that headers naming protocol types stay free of the JSON library. What a member's C++ type
// says is how it travels: a std::optional is left out (or written null, see writtenAsNull) when
// empty and may be absent or null when read; anything else must be present (see optionalOnRead).
// A type read as part of another names itself for the messages (`kJsonName = "The user"`, else
// "The body"). Strings and lists
// that are read strictly carry their bound (a longer one is refused, never cut): a field without
// one does not compile.
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "lib/protocol/error_codes.h"

namespace tw::protocol {

template <class Owner, class Member>
struct Field {
  using MemberType = Member;

  std::string_view key;
  Member Owner::*member;
  std::size_t limit = 0;                   // the longest string in bytes, or the most items of a list
  ErrorCode code = ErrorCode::BadRequest;  // what a missing, mistyped or oversized value answers
  bool mayBeAbsent = false;                // a plain member that keeps its default when absent or null
  bool nullWhenNone = false;               // an empty std::optional is written as null, not left out
  bool skipInvalidItems = false;           // list items that do not read are dropped, not refused

  // Read as optional, written always (a server may leave it out; this side always sends it).
  constexpr Field optionalOnRead() const {
    Field out = *this;
    out.mayBeAbsent = true;
    return out;
  }
  constexpr Field writtenAsNull() const {
    Field out = *this;
    out.nullWhenNone = true;
    return out;
  }
  constexpr Field skippingInvalidItems() const {
    Field out = *this;
    out.skipInvalidItems = true;
    return out;
  }
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(std::string_view key, Member Owner::*member, std::size_t limit = 0,
                                     ErrorCode code = ErrorCode::BadRequest) {
  return Field<Owner, Member>{key, member, limit, code};
}

template <class T>
concept HasJsonFields = requires {
  std::tuple_size<std::remove_cvref_t<decltype(T::kFields)>>::value;
};

}  // namespace tw::protocol
