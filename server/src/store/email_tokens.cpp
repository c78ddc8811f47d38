// One-time tokens of the verification and password reset links.

#include "store/rows.h"

namespace tw::store {

using rows::done;

DbResult<void> insert_email_token(Connection& c, std::string_view token_hash, std::string_view user_id,
                                  std::string_view purpose, std::int64_t now_ms, std::int64_t expires_at_ms) {
  return done(c.exec(
      "INSERT INTO email_tokens (token_hash, user_id, purpose, created_at_ms, expires_at_ms) VALUES ($1, $2, $3, $4, $5)",
      {token_hash, user_id, purpose, now_ms, expires_at_ms}));
}

DbResult<std::optional<EmailToken>> find_email_token(Connection& c, std::string_view token_hash,
                                                     std::string_view purpose) {
  auto r = c.exec("SELECT user_id, expires_at_ms, used_at_ms FROM email_tokens WHERE token_hash = $1 AND purpose = $2",
                  {token_hash, purpose});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<EmailToken>();
  const auto& row = r->rows.front();
  return std::optional<EmailToken>(EmailToken{row.text(0), row.integer(1), !row.is_null(2)});
}

DbResult<bool> use_email_token(Connection& c, std::string_view token_hash, std::int64_t now_ms) {
  auto r = c.exec("UPDATE email_tokens SET used_at_ms = $2 WHERE token_hash = $1 AND used_at_ms IS NULL",
                  {token_hash, now_ms});
  if (!r) return Unexpected(r.error());
  return r->affected == 1;
}

DbResult<void> use_all_email_tokens(Connection& c, std::string_view user_id, std::string_view purpose,
                                    std::int64_t now_ms) {
  return done(c.exec(
      "UPDATE email_tokens SET used_at_ms = $3 WHERE user_id = $1 AND purpose = $2 AND used_at_ms IS NULL",
      {user_id, purpose, now_ms}));
}

}  // namespace tw::store
