#pragma once
// One-time tokens of the verification and password reset links (stored hashed).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/src/store/db.h"

namespace tw::server::store {

using db::Connection;
using db::DbResult;

inline constexpr const char* kPurposeVerify = "verify_email";
inline constexpr const char* kPurposeReset = "password_reset";

struct EmailToken {
  std::string userId;
  std::int64_t expiresAtMs = 0;
  bool used = false;
};

DbResult<void> insertEmailToken(Connection& c, std::string_view tokenHash, std::string_view userId,
                                std::string_view purpose, std::int64_t nowMs, std::int64_t expiresAtMs);
DbResult<std::optional<EmailToken>> findEmailToken(Connection& c, std::string_view tokenHash, std::string_view purpose);
// Answers whether this call was the one that used the token.
DbResult<bool> useEmailToken(Connection& c, std::string_view tokenHash, std::int64_t nowMs);
DbResult<void> useAllEmailTokens(Connection& c, std::string_view userId, std::string_view purpose, std::int64_t nowMs);

}  // namespace tw::server::store
