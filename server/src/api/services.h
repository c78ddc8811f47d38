#pragma once
// What every handler works with, and the small helpers they share.

#include <string>
#include <vector>

#include "api/config.h"
#include "api/errors.h"
#include "api/json_body.h"
#include "auth/password.h"
#include "auth/rate_limiter.h"
#include "core/clock.h"
#include "core/log.h"
#include "lib/core/result.h"
#include "http/message.h"
#include "mail/mailer.h"
#include "store/db.h"
#include "store/records.h"

namespace tw::api {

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
  std::int64_t now_ms = 0;
};

using Reply = Result<http::Response, ApiError>;

ApiError db_failure(Services& s, const db::DbError& e);

template <class T>
Result<T, ApiError> checked(Services& s, db::DbResult<T>&& r) {
  if (!r) return Unexpected(db_failure(s, r.error()));
  return std::move(r).value();
}
Result<void, ApiError> checked(Services& s, db::DbResult<void>&& r);

Result<db::Lease, ApiError> connection(Services& s);

// The request body as a JSON object, or the 400 that says what is wrong with it.
Result<json, ApiError> body_object(const http::Request& request);

// Counts one attempt against `rule` under `key`; RATE_LIMIT (429) when over.
Result<void, ApiError> rate_limit(Services& s, const std::string& key, const auth::RateRule& rule, std::int64_t now_ms,
                                int amount = 1);

ApiError error(int status, const char* code, std::string message);

http::Response json_reply(int status, const json& body);
http::Response no_content();

// The session behind the bearer token, or UNAUTHORIZED (401).
Result<store::AuthenticatedSession, ApiError> authenticate(Services& s, const http::Request& request,
                                                           std::int64_t now_ms);

}  // namespace tw::api
