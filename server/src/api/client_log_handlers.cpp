// Error reports uploaded by clients, kept for the operators.

#include "lib/core/utf8.h"
#include "server/src/api/handlers.h"
#include "server/src/api/session_tokens.h"
#include "server/src/auth/rate_limiter.h"
#include "server/src/store/client_logs.h"

namespace tw::server::api {

// Logs are welcome from signed-out clients too; a token that no longer works just makes the
// upload anonymous.
Reply postClientLogs(Services& s, const Call& call, const Session* session, const protocol::ClientLogsRequest& body) {
  // An empty upload answers 204 before any rate count or database connection, so it costs nothing.
  if (body.entries.empty()) return noContent();
  std::optional<std::string> uid;
  if (session) uid = session->userId();
  // Without an x-client header the records say "unknown"; one header value serves every entry of
  // the upload.
  std::string clientKind = call.request.headers.has("x-client") ? headerText(call.request, "x-client", 16) : "unknown";
  std::vector<store::ClientLogRecord> records;
  for (const auto& e : body.entries) {
    store::ClientLogRecord r;
    r.userId = uid;
    r.ip = call.request.peer;
    r.level = e.level;
    r.scope = sanitizeUtf8(e.scope);
    r.message = sanitizeUtf8(e.message);
    if (e.stack) r.stack = sanitizeUtf8(*e.stack);
    r.clientTsMs = e.ts;
    if (e.platform) r.platform = sanitizeUtf8(*e.platform);
    if (e.appVersion) r.appVersion = sanitizeUtf8(*e.appVersion);
    r.clientKind = clientKind;
    r.receivedAtMs = call.nowMs;
    records.push_back(std::move(r));
  }
  // Signed-in uploads count against the user, for example "logs:user:u_abc", anonymous ones
  // against the caller's address.
  std::string who = uid ? "logs:user:" + *uid : addressKey("logs", call);
  // The batch is charged by its entry count, so one upload of 300 entries uses the default rule's
  // whole hour.
  TW_CHECK(rateLimit(s, who, s.config.rates.clientLogEntries, call.nowMs, static_cast<int>(records.size())));
  TW_TRY(auto lease, connection(s));
  auto stored = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<void> {
    for (const auto& r : records) {
      // The first failing insert ends the loop and becomes the transaction's result, so no later
      // entry is tried.
      if (auto done = store::insertClientLog(c, r); !done) return done;
    }
    return Ok{};
  });
  TW_CHECK(checked(s, std::move(stored)));
  return noContent();
}

}  // namespace tw::server::api
