#pragma once
// Device sessions with their access and refresh tokens (stored hashed).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/src/store/db.h"
#include "server/src/store/users.h"

namespace tw::server::store {

struct NewSession {
  std::string id;
  std::string userId;
  std::string refreshHash;
  std::int64_t refreshExpiresAtMs = 0;
  std::string accessHash;
  std::int64_t accessExpiresAtMs = 0;
  std::string clientKind;
  std::string platform;
  std::string deviceLabel;
  std::string ip;
  std::int64_t nowMs = 0;
};

struct SessionRecord {
  std::string id;
  std::string userId;
  std::string clientKind;
  std::string platform;
  std::string deviceLabel;
  std::int64_t createdAtMs = 0;
  std::int64_t lastSeenAtMs = 0;
};

// A session found by its access token, with its user.
struct AuthenticatedSession {
  std::string sessionId;
  std::int64_t lastSeenAtMs = 0;
  // When the access token, or the session with it, expires (whichever comes first).
  std::int64_t validUntilMs = 0;
  UserRecord user;
};

// A session found by its current refresh token.
struct RefreshTarget {
  std::string sessionId;
  std::string userId;
  std::int64_t refreshExpiresAtMs = 0;
  bool revoked = false;
};

DbResult<void> insertSession(Connection& c, const NewSession& s);
// Only a live session of an enabled user whose access token has not expired.
DbResult<std::optional<AuthenticatedSession>> findSessionByAccess(Connection& c, std::string_view accessHash,
                                                                  std::int64_t nowMs);
DbResult<void> touchSession(Connection& c, std::string_view sessionId, std::int64_t nowMs);
DbResult<std::optional<RefreshTarget>> findSessionByRefresh(Connection& c, std::string_view refreshHash);
// The tokens a refresh puts in place of the spent one.
struct NextTokens {
  std::string refreshHash;
  std::int64_t refreshExpiresAtMs = 0;
  std::string accessHash;
  std::int64_t accessExpiresAtMs = 0;
};

// The session whose refresh token was spent.
struct SpentRefresh {
  std::string sessionId;
  std::string userId;
};

// Replaces the tokens of the live session whose current refresh token is `refreshHash`, in one
// conditional update: of several requests spending the same token, whatever the isolation level,
// only the one whose update changed the row gets the session; the others find no row. The spent
// token stays the session's previous one until `graceUntilMs`.
DbResult<std::optional<SpentRefresh>> spendRefreshToken(Connection& c, std::string_view refreshHash,
                                                        const NextTokens& next, std::int64_t nowMs,
                                                        std::int64_t graceUntilMs);
// A retry with the token the last rotation replaced, while its grace lasts: the session gets new
// tokens once more and the successor the client never received (`replacedHash`) stops being
// valid. The grace is not renewed, so an old token cannot be kept alive by replaying it.
struct GraceRefresh {
  SpentRefresh spent;
  std::string replacedHash;
};
DbResult<std::optional<GraceRefresh>> spendPreviousRefreshToken(Connection& c, std::string_view previousHash,
                                                                const NextTokens& next, std::int64_t nowMs);
DbResult<void> retireRefreshToken(Connection& c, std::string_view refreshHash, std::string_view sessionId,
                                  std::int64_t nowMs);
DbResult<std::optional<std::string>> findRetiredRefreshSession(Connection& c, std::string_view refreshHash);
DbResult<bool> revokeSession(Connection& c, std::string_view sessionId, std::int64_t nowMs, std::string_view reason);
DbResult<std::int64_t> revokeUserSessions(Connection& c, std::string_view userId, std::int64_t nowMs,
                                          std::string_view reason, std::optional<std::string> exceptSessionId);
DbResult<std::vector<SessionRecord>> listActiveSessions(Connection& c, std::string_view userId, std::int64_t nowMs);
// Drops sessions ended or expired before the time, with their retired tokens, and old e-mail tokens.
DbResult<void> pruneSessions(Connection& c, std::int64_t olderThanMs);

}  // namespace tw::server::store
