/*
 * Writes and reads the e-mail log, one row per message in email_log.
 */
#include "server/src/store/email_log.h"

#include "server/src/store/rows.h"

namespace tw::server::store {

using rows::done;

// The id comes from the caller; optional fields that are unset become NULL.
DbResult<void> insertEmailLog(Connection& c, const EmailLogRecord& e) {
  return done(
      c.exec("INSERT INTO email_log (id, user_id, to_address, kind, status, created_at_ms, message_id, error) "
             "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
             {e.id, e.userId, e.toAddress, e.kind, e.status, e.createdAtMs, e.messageId, e.error}));
}

// Returns a user's entries newest first, at most limit of them, with id breaking ties on
// created_at_ms. Columns are read by name, so their order in the SELECT does not matter.
DbResult<std::vector<EmailLogRecord>> listEmailLog(Connection& c, std::string_view userId, std::int64_t limit) {
  auto r = c.exec(
      "SELECT id, user_id, to_address, kind, status, created_at_ms, message_id, error FROM email_log "
      "WHERE user_id = $1 ORDER BY created_at_ms DESC, id DESC LIMIT $2",
      {userId, limit});
  if (!r) return Unexpected(r.error());
  std::vector<EmailLogRecord> out;
  for (const auto& row : r->rows) {
    out.push_back(EmailLogRecord{row.text("id"), row.optText("user_id"), row.text("to_address"), row.text("kind"),
                                 row.text("status"), row.integer("created_at_ms"), row.optText("message_id"),
                                 row.optText("error")});
  }
  return out;
}

}  // namespace tw::server::store
