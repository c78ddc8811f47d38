#include "lib/auth/session.h"

#include "lib/logging/log.h"
#include "lib/protocol/auth.h"
#include "lib/storage/storage_keys.h"

namespace tw {

// The record is the user as the server sent it (protocol::User) plus the client-only demo flag.
std::optional<SessionUser> parseCachedSessionUser(const std::string& text) {
  const auto json = protocol::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  auto user = protocol::User::fromJson(json);
  // The server's reader leaves a missing e-mail empty; a cached record needs one.
  if (!user) return std::nullopt;
  if (auto email = json.find("email"); email == json.end() || !email->is_string()) return std::nullopt;
  SessionUser out{user->uid, user->email, user->isAdmin, std::nullopt};
  if (auto d = json.find("isLocalDemo"); d != json.end() && d->is_boolean()) out.isLocalDemo = d->get<bool>();
  return out;
}

std::string serializeSessionUser(const SessionUser& user) {
  auto json = protocol::User{user.uid, user.email, user.isAdmin, std::nullopt, std::nullopt}.toJson();
  if (user.isLocalDemo) json["isLocalDemo"] = *user.isLocalDemo;
  return protocol::dumpJson(json);
}

void SessionStore::restore() {
  if (holdRestore_) return;
  if (auto stored = platform_.storageGet(keys::kCachedSessionUser)) state_.user = parseCachedSessionUser(*stored);
  state_.ready = true;
  changed_.emit();
}

void SessionStore::adopt(const SessionUser& user) {
  if (auto stored = platform_.storageSet(keys::kCachedSessionUser, serializeSessionUser(user)); !stored) {
    logWarn(platform_, "auth.cacheUser", "could not cache the session user:", stored.error().message);
  }
  state_ = {true, user};
  changed_.emit();
}

void SessionStore::signOut() {
  platform_.storageRemove(keys::kCachedSessionUser);
  state_ = {true, std::nullopt};
  changed_.emit();
}

}  // namespace tw
