#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lib/protocol/ledger.h"

#include "server/src/auth/login_throttle.h"
#include "server/src/auth/rate_limiter.h"

namespace tw::server::api {

struct RateRules {
  static constexpr std::int64_t kMinute = 60'000;
  // Failed sign-ins, counted in the store.
  auth::LoginThrottle login;
  auth::RateRule registerIp{10, 60 * kMinute};
  auth::RateRule registerAccount{5, 60 * kMinute};
  auth::RateRule forgotIp{10, 60 * kMinute};
  auth::RateRule forgotAccount{3, 60 * kMinute};
  auth::RateRule resendIp{10, 60 * kMinute};
  auth::RateRule resendAccount{3, 60 * kMinute};
  // Per address only refresh tokens that are no longer valid count: a network behind one address
  // may hold any number of users, and refusing their valid tokens would sign them out.
  auth::RateRule refreshIp{120, 5 * kMinute};
  auth::RateRule refreshAccount{60, 5 * kMinute};
  auth::RateRule tokenIp{30, 5 * kMinute};  // verify-email and reset-password
  auth::RateRule changePasswordAccount{10, 15 * kMinute};
  auth::RateRule clientLogEntries{300, 60 * kMinute};  // entries per user, or per address when anonymous
};

struct AppConfig {
  std::string publicUrl = "http://localhost:8787";
  bool verificationRequired = true;
  std::vector<std::string> adminEmails;  // normalised
  std::string webRoot;                   // empty: API only
  // Behind a reverse proxy every request comes from the proxy; then the client's address (for
  // rate limits and session records) is the last entry of X-Forwarded-For, which the proxy sets.
  bool trustProxy = false;

  std::int64_t accessTtlMs = 15 * 60'000;
  std::int64_t refreshTtlMs = 60LL * 24 * 3600'000;  // renewed by every refresh
  // How long the token a refresh replaced still works for its own session, so that a retry after
  // a lost answer does not end the session as a stolen token's reuse would.
  std::int64_t refreshGraceMs = 60'000;
  std::int64_t verifyTtlMs = 48LL * 3600'000;
  std::int64_t resetTtlMs = 3600'000;
  std::int64_t clientLogRetentionMs = 30LL * 24 * 3600'000;

  std::size_t maxAuthBody = 16 * 1024;
  std::size_t maxPreferencesBody = 512 * 1024;
  std::size_t maxClientLogBody = 256 * 1024;
  // A whole ledger (PUT and import), and what a gzip body of those routes may inflate to.
  std::size_t maxLedgerBody = protocol::kDefaultMaxLedgerBytes;
  // Compressed ledger answers kept for the revision they hold, over all users.
  std::size_t ledgerAnswerCacheBytes = std::size_t{256} << 20;
  // Ledger requests of one user running at once; more are answered 429 until one ends.
  int maxLedgerRequestsPerUser = 4;

  RateRules rates;
};

}  // namespace tw::server::api
