// Health, the synchronised preferences document and client log uploads.

#include "api/handlers.h"
#include "core/text.h"
#include "store/store.h"

namespace tw::api {
namespace {

std::string version_text(const store::PreferencesRecord& p) {
  return std::to_string(p.updated_at_ms) + "-" + std::to_string(p.version);
}

json preferences_answer(const std::optional<store::PreferencesRecord>& p) {
  if (!p) return json{{"data", json::object()}, {"updatedAt", nullptr}};
  json data = json::parse(p->document, nullptr, false);
  if (!data.is_object()) data = json::object();
  return json{{"data", data}, {"updatedAt", version_text(*p)}};
}

}  // namespace

Reply health(Services& s, Ctx& ctx) {
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto ping, checked(s, lease->exec("SELECT 1")));
  (void)ping;
  return json_reply(200, json{{"ok", true}, {"time", ctx.now_ms}});
}

Reply get_preferences(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.now_ms));
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto prefs, checked(s, store::find_preferences(*lease, session.user.id)));
  return json_reply(200, preferences_answer(prefs));
}

Reply put_preferences(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.now_ms));
  TW_TRY(json body, body_object(ctx.request));
  auto patch_it = body.find("patch");
  if (patch_it == body.end() || !patch_it->is_object()) {
    return Unexpected(error(400, code::bad_request, "\"patch\" must be an object."));
  }
  std::optional<std::string> if_match;
  if (auto it = body.find("ifMatchUpdatedAt"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) return Unexpected(error(400, code::bad_request, "\"ifMatchUpdatedAt\" must be a string."));
    if_match = it->get<std::string>();
  }
  const json& patch = *patch_it;
  // The client sends its whole document (it carries the version field "v"): it replaces the
  // stored one, so that a section removed on one device does not come back from the server.
  // A patch without "v" only sets the fields it names.
  bool whole_document = patch.contains("v");
  const std::string& uid = session.user.id;
  TW_TRY(auto lease, connection(s));
  // Read, check and write in one transaction with the row locked, so that two devices saving
  // at once cannot both pass the version check. Only the very first write of a user can race
  // (there is no row to lock yet); the loser sees the winner's row on the next round.
  enum class Write { done, stale, raced };
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::optional<std::string> seen_version;
    std::optional<store::PreferencesRecord> stored;
    auto decided = db::write_transaction(*lease, [&](db::Connection& c) -> db::DbResult<Write> {
      auto current = store::find_preferences(c, uid, /*lock=*/true);
      if (!current) return Unexpected(current.error());
      if (*current) seen_version = version_text(**current);
      if (if_match && *if_match != seen_version.value_or(std::string())) return Write::stale;
      json merged = json::object();
      if (*current && !whole_document) {
        merged = json::parse((*current)->document, nullptr, false);
        if (!merged.is_object()) merged = json::object();
      }
      for (auto it = patch.begin(); it != patch.end(); ++it) merged[it.key()] = it.value();
      std::string text = dump_json(merged);
      auto written = *current ? store::update_preferences(c, uid, text, (*current)->version, ctx.now_ms)
                              : store::insert_preferences(c, uid, text, ctx.now_ms);
      if (!written) return Unexpected(written.error());
      if (!*written) return Write::raced;
      auto after = store::find_preferences(c, uid);
      if (!after) return Unexpected(after.error());
      stored = *after;
      return Write::done;
    });
    TW_TRY(Write outcome, checked(s, std::move(decided)));
    if (outcome == Write::done) return json_reply(200, preferences_answer(stored));
    if (outcome == Write::stale || if_match) {
      ApiError e = error(409, code::conflict, "The preferences changed on another device.");
      e.extra_json = dump_json(json{{"updatedAt", seen_version ? json(*seen_version) : json(nullptr)}});
      return Unexpected(e);
    }
  }
  return Unexpected(error(409, code::conflict, "The preferences are being changed elsewhere; try again."));
}

Reply post_client_logs(Services& s, Ctx& ctx) {
  TW_TRY(json body, body_object(ctx.request));
  auto entries_it = body.find("entries");
  if (entries_it == body.end() || !entries_it->is_array()) {
    return Unexpected(error(400, code::bad_request, "\"entries\" must be a list."));
  }
  if (entries_it->size() > s.config.max_client_log_entries) {
    return Unexpected(error(413, code::payload_too_large,
                            "At most " + std::to_string(s.config.max_client_log_entries) + " entries per request."));
  }
  // Logs are welcome from signed-out clients too; a token that no longer works just makes
  // the upload anonymous.
  std::optional<std::string> uid;
  if (ctx.request.header("authorization")) {
    if (auto session = authenticate(s, ctx.request, ctx.now_ms)) uid = session->user.id;
  }
  auto text = [](const json& e, const char* key, std::size_t max) -> std::optional<std::string> {
    auto it = e.find(key);
    if (it == e.end() || !it->is_string()) return std::nullopt;
    return truncate_utf8(sanitize_utf8(it->get_ref<const std::string&>()), max);
  };
  std::vector<store::ClientLogRecord> records;
  for (const json& e : *entries_it) {
    if (!e.is_object()) continue;
    auto level = text(e, "level", 8);
    auto scope = text(e, "scope", 96);
    auto message = text(e, "message", 2000);
    if (!level || (*level != "error" && *level != "warn") || !scope || !message) continue;
    store::ClientLogRecord r;
    r.user_id = uid;
    r.ip = ctx.request.peer;
    r.level = *level;
    r.scope = *scope;
    r.message = *message;
    r.stack = text(e, "stack", 8000);
    if (auto ts = e.find("ts"); ts != e.end() && ts->is_number() && ts->get<double>() >= 0 &&
                                ts->get<double>() < 1e15) {
      r.client_ts_ms = static_cast<std::int64_t>(ts->get<double>());
    }
    r.platform = text(e, "platform", 16);
    r.app_version = text(e, "appVersion", 32);
    auto client = ctx.request.header("x-client");
    r.client_kind = client ? truncate_utf8(sanitize_utf8(header_value_text(*client), false), 16) : "unknown";
    r.received_at_ms = ctx.now_ms;
    records.push_back(std::move(r));
  }
  if (records.empty()) return no_content();
  std::string who = uid ? "logs:user:" + *uid : "logs:ip:" + ctx.request.peer;
  TW_CHECK(rate_limit(s, who, s.config.rates.client_log_entries, ctx.now_ms, static_cast<int>(records.size())));
  TW_TRY(auto lease, connection(s));
  auto stored = db::write_transaction(*lease, [&](db::Connection& c) -> db::DbResult<void> {
    for (const auto& r : records) {
      if (auto done = store::insert_client_log(c, r); !done) return done;
    }
    return Ok{};
  });
  TW_CHECK(checked(s, std::move(stored)));
  return no_content();
}

}  // namespace tw::api
