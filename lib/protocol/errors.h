#pragma once
// The failure side of every call: the {code, message} body that carries the machine codes
// (lib/protocol/error_codes.h), and what reading a malformed body reports.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json_fwd.hpp>

#include "lib/core/result.h"
#include "lib/protocol/error_codes.h"
#include "lib/protocol/fields.h"

namespace tw::protocol {

using Json = nlohmann::json;

// Why a body could not be read: the code to answer with and what was wrong.
struct DecodeError {
  ErrorCode code = ErrorCode::BadRequest;
  std::string message;
  bool operator==(const DecodeError&) const = default;
};

template <class T>
using Decoded = Result<T, DecodeError>;

// The body of every error answer. Read leniently: an error may come from any server or proxy, so
// a missing or mistyped member is simply absent (the client then uses "UNKNOWN" and the status
// text).
struct ErrorBody {
  std::optional<std::string> code;
  std::optional<std::string> message;

  static constexpr auto kFields = std::tuple{field("code", &ErrorBody::code), field("message", &ErrorBody::message)};
  static ErrorBody fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const ErrorBody&) const = default;
};

}  // namespace tw::protocol
