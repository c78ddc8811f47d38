#pragma once
// Password hashing as handlers use it: when the hashing pool's queue is full the request is
// refused at once with 429, before any work is spent on it.
#include <string>
#include <string_view>

#include "server/src/api/services.h"

namespace tw::server::api {

inline ApiError hashingBusy() {
  ApiError e(429, ErrorCode::RateLimit, "Too many sign-ins at once; try again in a moment.");
  e.retryAfterS = 1;
  return e;
}

inline Result<std::string, ApiError> hashPassword(Services& s, std::string_view password) {
  auto hash = s.hasher.hash(password);
  if (!hash) return Unexpected(hashingBusy());
  return std::move(*hash);
}

inline Result<bool, ApiError> passwordMatches(Services& s, std::string_view encoded, std::string_view password) {
  auto verdict = s.hasher.verify(encoded, password);
  if (verdict == auth::PasswordHasher::Verdict::Busy) return Unexpected(hashingBusy());
  return verdict == auth::PasswordHasher::Verdict::Match;
}

inline Result<void, ApiError> spendDummyHash(Services& s, std::string_view password) {
  if (s.hasher.verifyDummy(password) == auth::PasswordHasher::Verdict::Busy) return Unexpected(hashingBusy());
  return Ok{};
}

}  // namespace tw::server::api
