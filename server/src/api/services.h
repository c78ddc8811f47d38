#pragma once
// What every handler works with, and the small helpers they share.

#include <string>
#include <vector>

#include "server/src/api/config.h"
#include "server/src/api/errors.h"
#include "server/src/api/json_body.h"
#include "server/src/auth/password.h"
#include "server/src/auth/rate_limiter.h"
#include "server/src/core/clock.h"
#include "server/src/core/log.h"
#include "lib/core/result.h"
#include "server/src/http/message.h"
#include "server/src/mail/mailer.h"
#include "server/src/store/db.h"
#include "server/src/store/records.h"

namespace tw::server::api {

struct Services {
  const AppConfig& config;
  db::Database& database;
  mail::Mailer& mailer;
  auth::PasswordHasher& hasher;
  auth::RateLimiter& limiter;
  Logger& log;
  Clock clock;
};

struct Ctx {
  http::Request& request;
  std::vector<std::string> params;  // decoded path parameters, in pattern order
  std::int64_t nowMs = 0;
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

// The request body as a JSON object, or the 400 that says what is wrong with it.
Result<json, ApiError> bodyObject(const http::Request& request);

// Counts one attempt against `rule` under `key`; RATE_LIMIT (429) when over.
Result<void, ApiError> rateLimit(Services& s, const std::string& key, const auth::RateRule& rule, std::int64_t nowMs,
                                int amount = 1);

ApiError error(int status, const char* code, std::string message);

http::Response jsonReply(int status, const json& body);
http::Response noContent();

// The session behind the bearer token, or UNAUTHORIZED (401).
Result<store::AuthenticatedSession, ApiError> authenticate(Services& s, const http::Request& request,
                                                           std::int64_t nowMs);

}  // namespace tw::server::api
