/*
 * Plain row shapes for the user, session, email token, preferences and log tables, filled by the
 * query code and passed between functions; they hold no logic.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tw::server::store {

// Its nine fields match the nine columns of rows::kUserColumns, which userFrom reads into it.
struct UserRecord {
  std::string id;
  std::string email;
  std::optional<std::string> passwordHash;  // none: the user signs in another way only
  bool emailVerified = false;
  bool isAdmin = false;
  std::optional<std::string> appleSub;
  std::optional<std::string> googleSub;
  // Empty when the disabled_at_ms column is NULL, as userFrom reads it.
  std::optional<std::int64_t> disabledAtMs;
  std::int64_t createdAtMs = 0;
};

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

// A session's descriptive columns, without token hashes or expiry times.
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
  UserRecord user;
};

// A session found by its current refresh token.
struct RefreshTarget {
  std::string sessionId;
  std::string userId;
  std::int64_t refreshExpiresAtMs = 0;
  bool revoked = false;
};

struct EmailToken {
  std::string userId;
  std::int64_t expiresAtMs = 0;
  // Mirrors whether used_at_ms is set; expiry is a separate check against expiresAtMs.
  bool used = false;
};

struct PreferencesRecord {
  std::string document;  // JSON object text
  // Starts at 1 on the first insert and is the value an update must match.
  std::int64_t version = 0;
  std::int64_t updatedAtMs = 0;
};

// Mirrors client_logs without its id column; the optional fields map to its nullable columns.
struct ClientLogRecord {
  std::optional<std::string> userId;
  std::string ip;
  std::string level;
  std::string scope;
  std::string message;
  std::optional<std::string> stack;
  std::optional<std::int64_t> clientTsMs;
  std::optional<std::string> platform;
  std::optional<std::string> appVersion;
  std::string clientKind;
  std::int64_t receivedAtMs = 0;
};

struct EmailLogRecord {
  std::string id;
  std::optional<std::string> userId;
  std::string toAddress;
  std::string kind;    // "verify_email", "password_reset", "password_changed"
  std::string status;  // "sent", "logged_no_smtp", "failed"
  std::int64_t createdAtMs = 0;
  std::optional<std::string> messageId;
  std::optional<std::string> error;
};

}  // namespace tw::server::store
