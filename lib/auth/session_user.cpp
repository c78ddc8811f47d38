#include "lib/auth/session_user.h"

#include "lib/protocol/json.h"

namespace tw {

SessionUser sessionUserFrom(const protocol::User& user) { return {user.uid, user.email, user.isAdmin, std::nullopt}; }

// The record is the user as the server sent it (protocol::User) plus the client-only demo flag.
std::optional<SessionUser> parseCachedSessionUser(const std::string& text) {
  const auto json = protocol::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  auto user = protocol::User::fromJson(json);
  // The server's reader leaves a missing e-mail empty; a cached record needs one.
  if (!user) return std::nullopt;
  if (auto email = json.find("email"); email == json.end() || !email->is_string()) return std::nullopt;
  SessionUser out = sessionUserFrom(*user);
  if (auto d = json.find("isLocalDemo"); d != json.end() && d->is_boolean()) out.isLocalDemo = d->get<bool>();
  return out;
}

std::string serializeSessionUser(const SessionUser& user) {
  auto json = protocol::User{user.uid, user.email, user.isAdmin, std::nullopt, std::nullopt}.toJson();
  if (user.isLocalDemo) json["isLocalDemo"] = *user.isLocalDemo;
  return protocol::dumpJson(json);
}

}  // namespace tw
