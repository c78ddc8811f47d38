#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "auth/rate_limiter.h"

namespace tw::api {

struct RateRules {
  static constexpr std::int64_t kMinute = 60'000;
  auth::RateRule login_ip{30, 5 * kMinute};
  auth::RateRule login_account{10, 15 * kMinute};
  auth::RateRule register_ip{10, 60 * kMinute};
  auth::RateRule register_account{5, 60 * kMinute};
  auth::RateRule forgot_ip{10, 60 * kMinute};
  auth::RateRule forgot_account{3, 60 * kMinute};
  auth::RateRule resend_ip{10, 60 * kMinute};
  auth::RateRule resend_account{3, 60 * kMinute};
  auth::RateRule refresh_ip{120, 5 * kMinute};
  auth::RateRule refresh_account{60, 5 * kMinute};
  auth::RateRule token_ip{30, 5 * kMinute};           // verify-email and reset-password
  auth::RateRule change_password_account{10, 15 * kMinute};
  auth::RateRule client_log_entries{300, 60 * kMinute};  // entries per user, or per address when anonymous
};

struct AppConfig {
  std::string public_url = "http://localhost:8787";
  bool verification_required = true;
  std::vector<std::string> admin_emails;  // normalised
  std::string web_root;                   // empty: API only
  // Behind a reverse proxy every request comes from the proxy; then the client's address (for
  // rate limits and session records) is the last entry of X-Forwarded-For, which the proxy sets.
  bool trust_proxy = false;

  std::int64_t access_ttl_ms = 15 * 60'000;
  std::int64_t refresh_ttl_ms = 60LL * 24 * 3600'000;  // renewed by every refresh
  std::int64_t verify_ttl_ms = 48LL * 3600'000;
  std::int64_t reset_ttl_ms = 3600'000;
  std::int64_t client_log_retention_ms = 30LL * 24 * 3600'000;

  std::size_t max_auth_body = 16 * 1024;
  std::size_t max_preferences_body = 512 * 1024;
  std::size_t max_client_log_body = 256 * 1024;
  std::size_t max_client_log_entries = 50;

  RateRules rates;
};

}  // namespace tw::api
