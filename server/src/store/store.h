#pragma once
// The server's queries, as free functions over a connection. Callers decide the transaction.

#include <vector>

#include "server/src/store/db.h"
#include "server/src/store/records.h"

namespace tw::server::store {

using db::Connection;
using db::DbResult;

// Users
DbResult<void> insertUser(Connection& c, const UserRecord& user);
DbResult<std::optional<UserRecord>> findUserByEmail(Connection& c, std::string_view email);
DbResult<std::optional<UserRecord>> findUserById(Connection& c, std::string_view id);
DbResult<void> setPasswordHash(Connection& c, std::string_view userId, std::string_view hash);
DbResult<void> setEmailVerified(Connection& c, std::string_view userId);
DbResult<void> setAdmin(Connection& c, std::string_view userId, bool admin);
DbResult<void> clearAppleLink(Connection& c, std::string_view userId);
// Disabling also revokes every session of the user; enabling does not bring them back.
DbResult<void> setDisabled(Connection& c, std::string_view userId, std::optional<std::int64_t> atMs,
                            std::optional<std::string> reason);
DbResult<void> deleteUser(Connection& c, std::string_view userId);
DbResult<void> noteUserSeen(Connection& c, std::string_view userId, std::int64_t nowMs);

// Sessions and tokens
DbResult<void> insertSession(Connection& c, const NewSession& s);
DbResult<std::optional<AuthenticatedSession>> findSessionByAccess(Connection& c, std::string_view accessHash,
                                                                     std::int64_t nowMs);
DbResult<void> touchSession(Connection& c, std::string_view sessionId, std::int64_t nowMs);
DbResult<std::optional<RefreshTarget>> findSessionByRefresh(Connection& c, std::string_view refreshHash);
// Replaces the session's tokens only if `oldRefreshHash` is still its current one; answers
// whether it was.
DbResult<bool> rotateSessionTokens(Connection& c, std::string_view sessionId, std::string_view oldRefreshHash,
                                     std::string_view newRefreshHash, std::int64_t refreshExpiresAtMs,
                                     std::string_view newAccessHash, std::int64_t accessExpiresAtMs,
                                     std::int64_t nowMs);
DbResult<void> retireRefreshToken(Connection& c, std::string_view refreshHash, std::string_view sessionId,
                                    std::int64_t nowMs);
DbResult<std::optional<std::string>> findRetiredRefreshSession(Connection& c, std::string_view refreshHash);
DbResult<bool> revokeSession(Connection& c, std::string_view sessionId, std::int64_t nowMs, std::string_view reason);
DbResult<std::int64_t> revokeUserSessions(Connection& c, std::string_view userId, std::int64_t nowMs,
                                            std::string_view reason, std::optional<std::string> exceptSessionId);
DbResult<std::vector<SessionRecord>> listActiveSessions(Connection& c, std::string_view userId, std::int64_t nowMs);

// One-time e-mail tokens (verification and password reset)
DbResult<void> insertEmailToken(Connection& c, std::string_view tokenHash, std::string_view userId,
                                  std::string_view purpose, std::int64_t nowMs, std::int64_t expiresAtMs);
DbResult<std::optional<EmailToken>> findEmailToken(Connection& c, std::string_view tokenHash,
                                                     std::string_view purpose);
// Answers whether this call was the one that used the token.
DbResult<bool> useEmailToken(Connection& c, std::string_view tokenHash, std::int64_t nowMs);
DbResult<void> useAllEmailTokens(Connection& c, std::string_view userId, std::string_view purpose,
                                    std::int64_t nowMs);

// Preferences document
// With `lock`, inside a write transaction: the row stays as read until commit.
DbResult<std::optional<PreferencesRecord>> findPreferences(Connection& c, std::string_view userId, bool lock = false);
DbResult<bool> insertPreferences(Connection& c, std::string_view userId, std::string_view document,
                                  std::int64_t nowMs);
DbResult<bool> updatePreferences(Connection& c, std::string_view userId, std::string_view document,
                                  std::int64_t expectedVersion, std::int64_t nowMs);

// Operator records
DbResult<void> insertClientLog(Connection& c, const ClientLogRecord& entry);
DbResult<std::int64_t> countClientLogs(Connection& c, std::optional<std::string> userId);
DbResult<void> pruneClientLogs(Connection& c, std::int64_t olderThanMs);
// Drops sessions ended or expired before the time, with their retired tokens, and old e-mail tokens.
DbResult<void> pruneSessions(Connection& c, std::int64_t olderThanMs);
DbResult<void> insertEmailLog(Connection& c, const EmailLogRecord& entry);
DbResult<std::vector<EmailLogRecord>> listEmailLog(Connection& c, std::string_view userId, std::int64_t limit);

}  // namespace tw::server::store
