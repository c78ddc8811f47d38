#pragma once
// What every handler works with, and the small helpers they share.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"
#include "lib/protocol/json.h"
#include "server/src/api/config.h"
#include "server/src/api/database_probe.h"
#include "server/src/api/errors.h"
#include "server/src/api/ledger_answers.h"
#include "server/src/api/session_cache.h"
#include "server/src/auth/password.h"
#include "server/src/auth/rate_limiter.h"
#include "server/src/core/clock.h"
#include "server/src/core/log.h"
#include "server/src/http/message.h"
#include "server/src/mail/mailer.h"
#include "server/src/store/db.h"
#include "server/src/store/users.h"

namespace tw::server::api {

struct Services {
  const AppConfig& config;
  db::Database& database;
  mail::Mailer& mailer;
  auth::PasswordHasher& hasher;
  auth::RateLimiter& limiter;
  DatabaseProbe& probe;
  LedgerAnswers& ledgerAnswers;
  SessionCache& sessions;
  Logger& log;
  Clock clock;
};

// One request as its handler sees it.
struct Call {
  http::Request& request;
  std::vector<std::string> params;  // decoded path parameters, in pattern order
  std::int64_t nowMs = 0;
};

// The caller of a route that authenticates: the session behind the bearer token and its user.
struct Session {
  std::string sessionId;
  store::UserRecord user;

  const std::string& userId() const { return user.id; }
  bool isAdmin() const { return user.isAdmin; }
};

using Reply = Result<http::Response, ApiError>;

ApiError dbFailure(Services& s, const db::DbError& e);

template <class T>
Result<T, ApiError> checked(Services& s, db::DbResult<T>&& r) {
  if (!r) return Unexpected(dbFailure(s, r.error()));
  return std::move(r).value();
}
Result<void, ApiError> checked(Services& s, db::DbResult<void>&& r);

Result<db::Lease, ApiError> connection(Services& s);

// The key under which `scope`'s limit counts the caller's address ("register:ip:192.0.2.1"), the
// address grouped as auth::clientKey() groups it.
std::string addressKey(std::string_view scope, const Call& call);

// Counts one attempt against `rule` under `key`; RATE_LIMIT (429) when over.
Result<void, ApiError> rateLimit(Services& s, const std::string& key, const auth::RateRule& rule, std::int64_t nowMs,
                                 int amount = 1);

// The answer `body` (a protocol type) as JSON.
template <class T>
http::Response answer(int status, const T& body) {
  http::Response r;
  r.status = status;
  r.body = protocol::encode(body);
  r.headers.set("Content-Type", "application/json; charset=utf-8");
  return r;
}
http::Response noContent();

// The session behind the request's bearer token, or UNAUTHORIZED (401).
Result<Session, ApiError> authenticate(Services& s, const http::Request& request, std::int64_t nowMs);

}  // namespace tw::server::api
