// One-time tokens of the verification and password reset links.

#include "server/src/store/email_tokens.h"

#include "server/src/store/rows.h"

namespace tw::server::store {

using rows::done;

// Stores only the hash the caller gives, so the table holds no usable link. token_hash is the
// primary key, so inserting the same hash twice fails.
DbResult<void> insertEmailToken(Connection& c, std::string_view tokenHash, std::string_view userId,
                                std::string_view purpose, std::int64_t nowMs, std::int64_t expiresAtMs) {
  return done(
      c.exec("INSERT INTO email_tokens (token_hash, user_id, purpose, created_at_ms, expires_at_ms) VALUES ($1, $2, "
             "$3, $4, $5)",
             {tokenHash, userId, purpose, nowMs, expiresAtMs}));
}

// A token is found only under the purpose it was made for, so a reset token looked up for
// verification gives an empty optional. Expiry is not checked here: the caller compares
// expiresAtMs with its clock.
DbResult<std::optional<EmailToken>> findEmailToken(Connection& c, std::string_view tokenHash,
                                                   std::string_view purpose) {
  auto r = c.exec("SELECT user_id, expires_at_ms, used_at_ms FROM email_tokens WHERE token_hash = $1 AND purpose = $2",
                  {tokenHash, purpose});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<EmailToken>();
  const auto& row = r->rows.front();
  return std::optional<EmailToken>(
      EmailToken{row.text("user_id"), row.integer("expires_at_ms"), !row.isNull("used_at_ms")});
}

// The IS NULL condition lets only the first caller win: of two requests racing on one link, only
// one sees affected == 1.
DbResult<bool> useEmailToken(Connection& c, std::string_view tokenHash, std::int64_t nowMs) {
  auto r = c.exec("UPDATE email_tokens SET used_at_ms = $2 WHERE token_hash = $1 AND used_at_ms IS NULL",
                  {tokenHash, nowMs});
  if (!r) return Unexpected(r.error());
  return r->affected == 1;
}

// Marks every unused token of that user and purpose as used, so useEmailToken answers false for
// any earlier link.
DbResult<void> useAllEmailTokens(Connection& c, std::string_view userId, std::string_view purpose, std::int64_t nowMs) {
  return done(
      c.exec("UPDATE email_tokens SET used_at_ms = $3 WHERE user_id = $1 AND purpose = $2 AND used_at_ms IS NULL",
             {userId, purpose, nowMs}));
}

}  // namespace tw::server::store
