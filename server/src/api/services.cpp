/*
 * Shared helpers for handlers. They turn database errors into logged API errors, lease
 * connections, build rate-limit keys and 429 errors, and resolve a bearer token to a session.
 * authenticate tries the in-memory SessionCache first and falls back to the database, writing
 * activity at most about once a minute per session.
 */
#include "server/src/api/services.h"

#include "server/src/core/crypto.h"
#include "server/src/core/text.h"
#include "server/src/store/sessions.h"

namespace tw::server::api {

ApiError dbFailure(Services& s, const db::DbError& e) {
  s.log.line("error: database: " + e.message);
  // Unavailable becomes 503 so the client can retry; any other failure gets a generic 500, with
  // details only in the log.
  if (e.kind == db::DbError::Kind::Unavailable) {
    return ApiError{503, ErrorCode::Unavailable, "The database is unavailable; try again shortly."};
  }
  return ApiError{500, ErrorCode::Internal, "Internal error."};
}

Result<void, ApiError> checked(Services& s, db::DbResult<void>&& r) {
  if (!r) return Unexpected(dbFailure(s, r.error()));
  return Ok{};
}

Result<db::Lease, ApiError> connection(Services& s) {
  auto lease = s.database.acquire();
  if (!lease) return Unexpected(dbFailure(s, lease.error()));
  return std::move(lease).value();
}

std::string addressKey(std::string_view scope, const Call& call) {
  return std::string(scope) + ":ip:" + auth::clientKey(call.request.peer);
}

Result<void, ApiError> rateLimit(Services& s, const std::string& key, const auth::RateRule& rule, std::int64_t nowMs,
                                 int amount) {
  std::int64_t wait = s.limiter.hit(key, rule, nowMs, amount);
  // A nonzero wait from the limiter becomes the error's retryAfterS.
  if (wait == 0) return Ok{};
  ApiError e = error(429, ErrorCode::RateLimit, "Too many attempts. Try again later.");
  e.retryAfterS = wait;
  return Unexpected(e);
}

http::Response noContent() {
  http::Response r;
  r.status = 204;
  return r;
}

Result<Session, ApiError> authenticate(Services& s, const http::Request& request, std::int64_t nowMs) {
  auto header = request.headers.get("authorization");
  std::string_view value = header ? trimAscii(*header) : std::string_view();
  // The scheme is matched without regard to case: "Bearer  abc " trims to "abc" after the
  // 7-character prefix.
  if (!startsWithIgnoringCase(value, "bearer ")) {
    return Unexpected(error(401, ErrorCode::Unauthorized, "Sign in to continue."));
  }
  std::string_view token = trimAscii(value.substr(7));
  if (token.empty()) return Unexpected(error(401, ErrorCode::Unauthorized, "Sign in to continue."));
  // Activity times are for people reading a session list; a minute of precision is plenty and
  // saves a write on nearly every request.
  constexpr std::int64_t kActivityPrecisionMs = 60'000;
  const std::string accessHash = sha256Hex(token);
  auto found = s.sessions.find(accessHash, nowMs);
  // A cached session is used directly only while its last activity is within the minute; otherwise
  // the database path runs so the activity gets written.
  if (found && nowMs - found->lastSeenAtMs <= kActivityPrecisionMs) {
    return Session{std::move(found->sessionId), std::move(found->user)};
  }
  // The generation is read before the database lookup. If SessionCache::clear runs meanwhile,
  // keep() sees a changed generation and drops this possibly stale entry.
  const std::uint64_t generation = s.sessions.generation();
  TW_TRY(auto lease, connection(s));
  TW_TRY(found, checked(s, store::findSessionByAccess(*lease, accessHash, nowMs)));
  if (!found) return Unexpected(error(401, ErrorCode::Unauthorized, "The session has ended or expired."));
  // Last seen at 0 and now 90000: 90000 > 60000, so the session and user are touched and the
  // cached copy carries the new time.
  if (nowMs - found->lastSeenAtMs > kActivityPrecisionMs) {
    TW_CHECK(checked(s, store::touchSession(*lease, found->sessionId, nowMs)));
    TW_CHECK(checked(s, store::noteUserSeen(*lease, found->user.id, nowMs)));
    found->lastSeenAtMs = nowMs;
  }
  s.sessions.keep(accessHash, *found, generation, nowMs);
  return Session{std::move(found->sessionId), std::move(found->user)};
}

}  // namespace tw::server::api
