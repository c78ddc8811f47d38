// Health, the synchronised preferences document and client log uploads.

#include "server/src/api/handlers.h"
#include "server/src/core/text.h"
#include "server/src/store/store.h"

namespace tw::server::api {
namespace {

// The version a client echoes back as ifMatchUpdatedAt: update time and row version joined by a
// dash. For example, updatedAtMs 1700 and version 3 give "1700-3", so the text changes when either
// part changes.
std::string versionText(const store::PreferencesRecord& p) {
  return std::to_string(p.updatedAtMs) + "-" + std::to_string(p.version);
}

// With no stored row, data is an empty object and updatedAt is null. A stored document that does
// not parse as a JSON object is answered as an empty object rather than failing the read.
json preferencesAnswer(const std::optional<store::PreferencesRecord>& p) {
  if (!p) return json{{"data", json::object()}, {"updatedAt", nullptr}};
  json data = json::parse(p->document, nullptr, false);
  if (!data.is_object()) data = json::object();
  return json{{"data", data}, {"updatedAt", versionText(*p)}};
}

}  // namespace

// A failure to lease a connection or to run the query returns through TW_TRY as the error reply,
// so a 200 means the database answered this very request.
Reply health(Services& s, Ctx& ctx) {
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto ping, checked(s, lease->exec("SELECT 1")));
  (void)ping;
  return jsonReply(200, json{{"ok", true}, {"time", ctx.nowMs}});
}

Reply getPreferences(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.nowMs));
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto prefs, checked(s, store::findPreferences(*lease, session.user.id)));
  return jsonReply(200, preferencesAnswer(prefs));
}

Reply putPreferences(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.nowMs));
  TW_TRY(json body, bodyObject(ctx.request));
  auto patchIt = body.find("patch");
  if (patchIt == body.end() || !patchIt->is_object()) {
    return Unexpected(error(400, code::badRequest, "\"patch\" must be an object."));
  }
  std::optional<std::string> ifMatch;
  // A null ifMatchUpdatedAt counts as absent and means a write without a version check; any other
  // non-string is refused with 400.
  if (auto it = body.find("ifMatchUpdatedAt"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) return Unexpected(error(400, code::badRequest, "\"ifMatchUpdatedAt\" must be a string."));
    ifMatch = it->get<std::string>();
  }
  const json& patch = *patchIt;
  // The client sends its whole document (it carries the version field "v"): it replaces the
  // stored one, so that a section removed on one device does not come back from the server.
  // A patch without "v" only sets the fields it names.
  bool wholeDocument = patch.contains("v");
  const std::string& uid = session.user.id;
  TW_TRY(auto lease, connection(s));
  // Read, check and write in one transaction with the row locked, so that two devices saving
  // at once cannot both pass the version check. Only the very first write of a user can race
  // (there is no row to lock yet); the loser sees the winner's row on the next round.
  enum class Write { Done, Stale, Raced };
  // Up to three rounds. Only a Raced write without ifMatch loops again, so three lost first-insert
  // races end in the 409 at the bottom.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::optional<std::string> seenVersion;
    std::optional<store::PreferencesRecord> stored;
    auto decided = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<Write> {
      auto current = store::findPreferences(c, uid, /*lock=*/true);
      if (!current) return Unexpected(current.error());
      if (*current) seenVersion = versionText(**current);
      // With ifMatch set and no row stored, the comparison is against the empty string, so only an
      // empty ifMatch lets that write go on; any other value is Stale.
      if (ifMatch && *ifMatch != seenVersion.value_or(std::string())) return Write::Stale;
      json merged = json::object();
      // Example: stored {"a":1,"b":2} with patch {"b":3} gives {"a":1,"b":3}, while patch
      // {"v":2,"b":3} starts from an empty object and stores {"v":2,"b":3}.
      if (*current && !wholeDocument) {
        merged = json::parse((*current)->document, nullptr, false);
        if (!merged.is_object()) merged = json::object();
      }
      // Only top-level keys merge: a nested object in the patch replaces the stored member whole.
      for (auto it = patch.begin(); it != patch.end(); ++it) merged[it.key()] = it.value();
      std::string text = dumpJson(merged);
      // The update is given the version read under the lock. An update that changes no row and an
      // insert that finds the row taken both answer false and count as Raced.
      auto written = *current ? store::updatePreferences(c, uid, text, (*current)->version, ctx.nowMs)
                              : store::insertPreferences(c, uid, text, ctx.nowMs);
      if (!written) return Unexpected(written.error());
      if (!*written) return Write::Raced;
      // The row is read back inside the transaction so the answer carries the version and time the
      // store assigned.
      auto after = store::findPreferences(c, uid);
      if (!after) return Unexpected(after.error());
      stored = *after;
      return Write::Done;
    });
    TW_TRY(Write outcome, checked(s, std::move(decided)));
    if (outcome == Write::Done) return jsonReply(200, preferencesAnswer(stored));
    // With ifMatch, a race is answered as a conflict at once rather than retried. The body names
    // the version seen, or null when there was no row.
    if (outcome == Write::Stale || ifMatch) {
      ApiError e = error(409, code::conflict, "The preferences changed on another device.");
      e.extraJson = dumpJson(json{{"updatedAt", seenVersion ? json(*seenVersion) : json(nullptr)}});
      return Unexpected(e);
    }
  }
  return Unexpected(error(409, code::conflict, "The preferences are being changed elsewhere; try again."));
}

Reply postClientLogs(Services& s, Ctx& ctx) {
  TW_TRY(json body, bodyObject(ctx.request));
  auto entriesIt = body.find("entries");
  if (entriesIt == body.end() || !entriesIt->is_array()) {
    return Unexpected(error(400, code::badRequest, "\"entries\" must be a list."));
  }
  // Too many entries refuses the whole upload with 413 before any entry is read.
  if (entriesIt->size() > s.config.maxClientLogEntries) {
    return Unexpected(error(413, code::payloadTooLarge,
                            "At most " + std::to_string(s.config.maxClientLogEntries) + " entries per request."));
  }
  // Logs are welcome from signed-out clients too; a token that no longer works just makes
  // the upload anonymous.
  std::optional<std::string> uid;
  // Authentication is tried only when the header is present, and its failure is dropped rather
  // than answered.
  if (ctx.request.headers.get("authorization")) {
    if (auto session = authenticate(s, ctx.request, ctx.nowMs)) uid = session->user.id;
  }
  // A missing or non-string field gives nothing; a string field has invalid UTF-8 sanitized, then
  // is cut to at most max.
  auto text = [](const json& e, const char* key, std::size_t max) -> std::optional<std::string> {
    auto it = e.find(key);
    if (it == e.end() || !it->is_string()) return std::nullopt;
    return truncateUtf8(sanitizeUtf8(it->get_ref<const std::string&>()), max);
  };
  std::vector<store::ClientLogRecord> records;
  for (const json& e : *entriesIt) {
    if (!e.is_object()) continue;
    auto level = text(e, "level", 8);
    auto scope = text(e, "scope", 96);
    auto message = text(e, "message", 2000);
    // Non-objects, entries without scope or message, and levels other than "error" or "warn" are
    // skipped silently, so one bad entry does not fail the rest.
    if (!level || (*level != "error" && *level != "warn") || !scope || !message) continue;
    store::ClientLogRecord r;
    r.userId = uid;
    r.ip = ctx.request.peer;
    r.level = *level;
    r.scope = *scope;
    r.message = *message;
    r.stack = text(e, "stack", 8000);
    // Only numbers from 0 up to but not including 1e15 are kept, with any fraction truncated;
    // anything else leaves clientTsMs unset.
    if (auto ts = e.find("ts"); ts != e.end() && ts->is_number() && ts->get<double>() >= 0 &&
                                ts->get<double>() < 1e15) {
      r.clientTsMs = static_cast<std::int64_t>(ts->get<double>());
    }
    r.platform = text(e, "platform", 16);
    r.appVersion = text(e, "appVersion", 32);
    auto client = ctx.request.headers.get("x-client");
    r.clientKind = client ? truncateUtf8(sanitizeUtf8(headerValueText(*client), false), 16) : "unknown";
    r.receivedAtMs = ctx.nowMs;
    records.push_back(std::move(r));
  }
  // When every entry was skipped, the answer is 204 without charging the rate limit or leasing a
  // connection.
  if (records.empty()) return noContent();
  std::string who = uid ? "logs:user:" + *uid : "logs:ip:" + ctx.request.peer;
  // Charged per kept entry under a per-user key, or a per-peer key when anonymous, so one upload
  // of 50 valid entries costs 50.
  TW_CHECK(rateLimit(s, who, s.config.rates.clientLogEntries, ctx.nowMs, static_cast<int>(records.size())));
  TW_TRY(auto lease, connection(s));
  auto stored = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<void> {
    for (const auto& r : records) {
      // The first failed insert returns its error out of the transaction, so the remaining records
      // are not attempted.
      if (auto done = store::insertClientLog(c, r); !done) return done;
    }
    return Ok{};
  });
  TW_CHECK(checked(s, std::move(stored)));
  return noContent();
}

}  // namespace tw::server::api
