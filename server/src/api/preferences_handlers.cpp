// The synchronised preferences document.

#include "server/src/api/handlers.h"
#include "server/src/store/preferences.h"

namespace tw::server::api {
namespace {

std::string versionText(const store::PreferencesRecord& p) {
  return std::to_string(p.updatedAtMs) + "-" + std::to_string(p.version);
}

protocol::PreferencesAnswer preferencesAnswer(const std::optional<store::PreferencesRecord>& p) {
  if (!p) return protocol::PreferencesAnswer{Json::object(), std::nullopt};
  Json data = Json::parse(p->document, nullptr, false);
  if (!data.is_object()) data = Json::object();
  return protocol::PreferencesAnswer{std::move(data), versionText(*p)};
}

}  // namespace

Reply getPreferences(Services& s, const Call&, const Session& session) {
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto prefs, checked(s, store::findPreferences(*lease, session.userId())));
  return answer(200, preferencesAnswer(prefs));
}

Reply putPreferences(Services& s, const Call& call, const Session& session,
                     const protocol::PutPreferencesRequest& body) {
  const auto& ifMatch = body.ifMatchUpdatedAt;
  const Json& patch = body.patch;
  // The client sends its whole document (it carries the version field "v"): it replaces the
  // stored one, so that a section removed on one device does not come back from the server.
  // A patch without "v" only sets the fields it names.
  bool wholeDocument = patch.contains("v");
  const std::string& uid = session.userId();
  TW_TRY(auto lease, connection(s));
  // Read, check and write in one transaction with the row locked, so that two devices saving
  // at once cannot both pass the version check. Only the very first write of a user can race
  // (there is no row to lock yet); the loser sees the winner's row on the next round.
  enum class Write { Done, Stale, Raced };
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::optional<std::string> seenVersion;
    std::optional<store::PreferencesRecord> stored;
    auto decided = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<Write> {
      auto current = store::findPreferences(c, uid, /*lock=*/true);
      if (!current) return Unexpected(current.error());
      if (*current) seenVersion = versionText(**current);
      if (ifMatch && *ifMatch != seenVersion.value_or(std::string())) return Write::Stale;
      Json merged = Json::object();
      if (*current && !wholeDocument) {
        merged = Json::parse((*current)->document, nullptr, false);
        if (!merged.is_object()) merged = Json::object();
      }
      for (auto it = patch.begin(); it != patch.end(); ++it) merged[it.key()] = it.value();
      std::string text = protocol::dumpJson(merged);
      auto written = *current ? store::updatePreferences(c, uid, text, (*current)->version, call.nowMs)
                              : store::insertPreferences(c, uid, text, call.nowMs);
      if (!written) return Unexpected(written.error());
      if (!*written) return Write::Raced;
      auto after = store::findPreferences(c, uid);
      if (!after) return Unexpected(after.error());
      stored = *after;
      return Write::Done;
    });
    TW_TRY(Write outcome, checked(s, std::move(decided)));
    if (outcome == Write::Done) return answer(200, preferencesAnswer(stored));
    if (outcome == Write::Stale || ifMatch) {
      ApiError e = error(409, ErrorCode::Conflict, "The preferences changed on another device.");
      e.extra = protocol::PreferencesConflict{seenVersion}.toJson();
      return Unexpected(e);
    }
  }
  return Unexpected(error(409, ErrorCode::Conflict, "The preferences are being changed elsewhere; try again."));
}

}  // namespace tw::server::api
