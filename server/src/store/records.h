#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tw::store {

struct UserRecord {
  std::string id;
  std::string email;
  std::optional<std::string> password_hash;  // none: the user signs in another way only
  bool email_verified = false;
  bool is_admin = false;
  std::optional<std::string> apple_sub;
  std::optional<std::string> google_sub;
  std::optional<std::int64_t> disabled_at_ms;
  std::int64_t created_at_ms = 0;
};

struct NewSession {
  std::string id;
  std::string user_id;
  std::string refresh_hash;
  std::int64_t refresh_expires_at_ms = 0;
  std::string access_hash;
  std::int64_t access_expires_at_ms = 0;
  std::string client_kind;
  std::string platform;
  std::string device_label;
  std::string ip;
  std::int64_t now_ms = 0;
};

struct SessionRecord {
  std::string id;
  std::string user_id;
  std::string client_kind;
  std::string platform;
  std::string device_label;
  std::int64_t created_at_ms = 0;
  std::int64_t last_seen_at_ms = 0;
};

// A session found by its access token, with its user.
struct AuthenticatedSession {
  std::string session_id;
  std::int64_t last_seen_at_ms = 0;
  UserRecord user;
};

// A session found by its current refresh token.
struct RefreshTarget {
  std::string session_id;
  std::string user_id;
  std::int64_t refresh_expires_at_ms = 0;
  bool revoked = false;
};

struct EmailToken {
  std::string user_id;
  std::int64_t expires_at_ms = 0;
  bool used = false;
};

struct PreferencesRecord {
  std::string document;  // JSON object text
  std::int64_t version = 0;
  std::int64_t updated_at_ms = 0;
};

struct ClientLogRecord {
  std::optional<std::string> user_id;
  std::string ip;
  std::string level;
  std::string scope;
  std::string message;
  std::optional<std::string> stack;
  std::optional<std::int64_t> client_ts_ms;
  std::optional<std::string> platform;
  std::optional<std::string> app_version;
  std::string client_kind;
  std::int64_t received_at_ms = 0;
};

struct EmailLogRecord {
  std::string id;
  std::optional<std::string> user_id;
  std::string to_address;
  std::string kind;    // "verify_email", "password_reset", "password_changed"
  std::string status;  // "sent", "logged_no_smtp", "failed"
  std::int64_t created_at_ms = 0;
  std::optional<std::string> message_id;
  std::optional<std::string> error;
};

}  // namespace tw::store
