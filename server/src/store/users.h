#pragma once
// Users: accounts, their sign-in methods and their state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/src/store/db.h"

namespace tw::server::store {

using db::Connection;
using db::DbResult;

struct UserRecord {
  std::string id;
  std::string email;
  std::optional<std::string> passwordHash;  // none: the user signs in another way only
  bool emailVerified = false;
  bool isAdmin = false;
  std::optional<std::string> appleSub;
  std::optional<std::string> googleSub;
  std::optional<std::int64_t> disabledAtMs;
  std::int64_t createdAtMs = 0;
};

DbResult<void> insertUser(Connection& c, const UserRecord& user);
DbResult<std::optional<UserRecord>> findUserByEmail(Connection& c, std::string_view email);
DbResult<std::optional<UserRecord>> findUserById(Connection& c, std::string_view id);
DbResult<void> setPasswordHash(Connection& c, std::string_view userId, std::string_view hash);
// The user has no password until one is set again.
DbResult<void> clearPasswordHash(Connection& c, std::string_view userId);
// The hash of the proof that the latest registration answered; none once the address is verified.
DbResult<void> setRegistrationProof(Connection& c, std::string_view userId, const std::optional<std::string>& hash);
DbResult<std::optional<std::string>> findRegistrationProof(Connection& c, std::string_view userId);
DbResult<void> setEmailVerified(Connection& c, std::string_view userId);
DbResult<void> setAdmin(Connection& c, std::string_view userId, bool admin);
DbResult<void> clearAppleLink(Connection& c, std::string_view userId);
// Disabling also revokes every session of the user; enabling does not bring them back.
DbResult<void> setDisabled(Connection& c, std::string_view userId, std::optional<std::int64_t> atMs,
                           std::optional<std::string> reason);
// Sessions, tokens, preferences and the mail log go with the user (ON DELETE CASCADE).
DbResult<void> deleteUser(Connection& c, std::string_view userId);
DbResult<void> noteUserSeen(Connection& c, std::string_view userId, std::int64_t nowMs);

}  // namespace tw::server::store
