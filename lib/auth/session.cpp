#include "lib/auth/session.h"

#include <nlohmann/json.hpp>

#include "lib/logging/log.h"

namespace tw {

std::optional<SessionUser> parseCachedSessionUser(const std::string& text) {
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  const auto uid = json.find("uid");
  const auto email = json.find("email");
  if (uid == json.end() || email == json.end() || !uid->is_string() || !email->is_string()) return std::nullopt;
  SessionUser user{uid->get<std::string>(), email->get<std::string>(), std::nullopt, std::nullopt};
  if (auto a = json.find("isAdmin"); a != json.end() && a->is_boolean()) user.isAdmin = a->get<bool>();
  if (auto d = json.find("isLocalDemo"); d != json.end() && d->is_boolean()) user.isLocalDemo = d->get<bool>();
  return user;
}

std::string serializeSessionUser(const SessionUser& user) {
  nlohmann::json json{{"uid", user.uid}, {"email", user.email}};
  if (user.isAdmin) json["isAdmin"] = *user.isAdmin;
  if (user.isLocalDemo) json["isLocalDemo"] = *user.isLocalDemo;
  return json.dump();
}

void SessionStore::restore() {
  if (holdRestore_) return;
  if (auto stored = platform_.storageGet(kCachedSessionUserKey)) state_.user = parseCachedSessionUser(*stored);
  state_.ready = true;
  changed_.emit();
}

void SessionStore::adopt(const SessionUser& user) {
  if (auto stored = platform_.storageSet(kCachedSessionUserKey, serializeSessionUser(user)); !stored) {
    logWarn(platform_, "auth.cacheUser", "could not cache the session user:", stored.error().message);
  }
  state_ = {true, user};
  changed_.emit();
}

void SessionStore::signOut() {
  platform_.storageRemove(kCachedSessionUserKey);
  state_ = {true, std::nullopt};
  changed_.emit();
}

}  // namespace tw
