#pragma once
// The synchronised preferences document of each user.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/src/store/db.h"

namespace tw::server::store {

using db::Connection;
using db::DbResult;

struct PreferencesRecord {
  std::string document;  // JSON object text
  std::int64_t version = 0;
  std::int64_t updatedAtMs = 0;
};

// With `lock`, inside a write transaction: the row stays as read until commit.
DbResult<std::optional<PreferencesRecord>> findPreferences(Connection& c, std::string_view userId, bool lock = false);
// Each answers whether it wrote: an insert loses to a row written meanwhile, an update to a newer version.
DbResult<bool> insertPreferences(Connection& c, std::string_view userId, std::string_view document, std::int64_t nowMs);
DbResult<bool> updatePreferences(Connection& c, std::string_view userId, std::string_view document,
                                 std::int64_t expectedVersion, std::int64_t nowMs);

}  // namespace tw::server::store
