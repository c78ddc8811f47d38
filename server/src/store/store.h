#pragma once
// The server's queries, as free functions over a connection. Callers decide the transaction.

#include <vector>

#include "store/db.h"
#include "store/records.h"

namespace tw::store {

using db::Connection;
using db::DbResult;

// Users
DbResult<void> insert_user(Connection& c, const UserRecord& user);
DbResult<std::optional<UserRecord>> find_user_by_email(Connection& c, std::string_view email);
DbResult<std::optional<UserRecord>> find_user_by_id(Connection& c, std::string_view id);
DbResult<void> set_password_hash(Connection& c, std::string_view user_id, std::string_view hash);
DbResult<void> set_email_verified(Connection& c, std::string_view user_id);
DbResult<void> set_admin(Connection& c, std::string_view user_id, bool admin);
DbResult<void> clear_apple_link(Connection& c, std::string_view user_id);
// Disabling also revokes every session of the user; enabling does not bring them back.
DbResult<void> set_disabled(Connection& c, std::string_view user_id, std::optional<std::int64_t> at_ms,
                            std::optional<std::string> reason);
DbResult<void> delete_user(Connection& c, std::string_view user_id);
DbResult<void> note_user_seen(Connection& c, std::string_view user_id, std::int64_t now_ms);

// Sessions and tokens
DbResult<void> insert_session(Connection& c, const NewSession& s);
DbResult<std::optional<AuthenticatedSession>> find_session_by_access(Connection& c, std::string_view access_hash,
                                                                     std::int64_t now_ms);
DbResult<void> touch_session(Connection& c, std::string_view session_id, std::int64_t now_ms);
DbResult<std::optional<RefreshTarget>> find_session_by_refresh(Connection& c, std::string_view refresh_hash);
// Replaces the session's tokens only if `old_refresh_hash` is still its current one; answers
// whether it was.
DbResult<bool> rotate_session_tokens(Connection& c, std::string_view session_id, std::string_view old_refresh_hash,
                                     std::string_view new_refresh_hash, std::int64_t refresh_expires_at_ms,
                                     std::string_view new_access_hash, std::int64_t access_expires_at_ms,
                                     std::int64_t now_ms);
DbResult<void> retire_refresh_token(Connection& c, std::string_view refresh_hash, std::string_view session_id,
                                    std::int64_t now_ms);
DbResult<std::optional<std::string>> find_retired_refresh_session(Connection& c, std::string_view refresh_hash);
DbResult<bool> revoke_session(Connection& c, std::string_view session_id, std::int64_t now_ms, std::string_view reason);
DbResult<std::int64_t> revoke_user_sessions(Connection& c, std::string_view user_id, std::int64_t now_ms,
                                            std::string_view reason, std::optional<std::string> except_session_id);
DbResult<std::vector<SessionRecord>> list_active_sessions(Connection& c, std::string_view user_id, std::int64_t now_ms);

// One-time e-mail tokens (verification and password reset)
DbResult<void> insert_email_token(Connection& c, std::string_view token_hash, std::string_view user_id,
                                  std::string_view purpose, std::int64_t now_ms, std::int64_t expires_at_ms);
DbResult<std::optional<EmailToken>> find_email_token(Connection& c, std::string_view token_hash,
                                                     std::string_view purpose);
// Answers whether this call was the one that used the token.
DbResult<bool> use_email_token(Connection& c, std::string_view token_hash, std::int64_t now_ms);
DbResult<void> use_all_email_tokens(Connection& c, std::string_view user_id, std::string_view purpose,
                                    std::int64_t now_ms);

// Preferences document
// With `lock`, inside a write transaction: the row stays as read until commit.
DbResult<std::optional<PreferencesRecord>> find_preferences(Connection& c, std::string_view user_id, bool lock = false);
DbResult<bool> insert_preferences(Connection& c, std::string_view user_id, std::string_view document,
                                  std::int64_t now_ms);
DbResult<bool> update_preferences(Connection& c, std::string_view user_id, std::string_view document,
                                  std::int64_t expected_version, std::int64_t now_ms);

// Operator records
DbResult<void> insert_client_log(Connection& c, const ClientLogRecord& entry);
DbResult<std::int64_t> count_client_logs(Connection& c, std::optional<std::string> user_id);
DbResult<void> prune_client_logs(Connection& c, std::int64_t older_than_ms);
// Drops sessions ended or expired before the time, with their retired tokens, and old e-mail tokens.
DbResult<void> prune_sessions(Connection& c, std::int64_t older_than_ms);
DbResult<void> insert_email_log(Connection& c, const EmailLogRecord& entry);
DbResult<std::vector<EmailLogRecord>> list_email_log(Connection& c, std::string_view user_id, std::int64_t limit);

}  // namespace tw::store
