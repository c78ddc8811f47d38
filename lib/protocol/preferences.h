#pragma once
// The synchronised preferences document (path /me/preferences).
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>

// The document travels as JSON and is held as JSON, so this header needs the whole library.
#include <nlohmann/json.hpp>

#include "lib/protocol/errors.h"
#include "lib/protocol/fields.h"

namespace tw::protocol {

inline constexpr std::size_t kMaxVersionBytes = 256;

// GET and PUT answer: the document, and its version (an opaque text; none before the first
// write, when the document is empty).
struct PreferencesAnswer {
  Json data = Json::object();
  std::optional<std::string> updatedAt;

  static constexpr auto kFields =
      std::tuple{field("data", &PreferencesAnswer::data),
                 field("updatedAt", &PreferencesAnswer::updatedAt, kMaxVersionBytes).writtenAsNull()};
  static Decoded<PreferencesAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const PreferencesAnswer&) const = default;
};

// PUT. A patch carrying the version field "v" is a whole document and replaces the stored one; a
// patch without it sets only the fields it names. With `ifMatchUpdatedAt`, a stored version
// other than that one is a conflict.
struct PutPreferencesRequest {
  Json patch = Json::object();
  std::optional<std::string> ifMatchUpdatedAt;

  static constexpr auto kFields =
      std::tuple{field("patch", &PutPreferencesRequest::patch),
                 field("ifMatchUpdatedAt", &PutPreferencesRequest::ifMatchUpdatedAt, kMaxVersionBytes)};
  static Decoded<PutPreferencesRequest> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const PutPreferencesRequest&) const = default;
};

// The members a 409 CONFLICT of PUT adds to {code, message}: the version now stored.
struct PreferencesConflict {
  std::optional<std::string> updatedAt;

  static constexpr auto kFields =
      std::tuple{field("updatedAt", &PreferencesConflict::updatedAt, kMaxVersionBytes).writtenAsNull()};
  static Decoded<PreferencesConflict> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const PreferencesConflict&) const = default;
};

}  // namespace tw::protocol
