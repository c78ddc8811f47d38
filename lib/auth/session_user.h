#pragma once
// The signed-in user as the whole front end sees it, and the form it is cached in.
#include <optional>
#include <string>

#include "lib/protocol/auth.h"

namespace tw {

struct SessionUser {
  std::string uid;
  std::string email;
  std::optional<bool> isAdmin;
  std::optional<bool> isLocalDemo;  // only on the demo user built on the device
  bool operator==(const SessionUser&) const = default;
};

// The user of a sign-in answer.
SessionUser sessionUserFrom(const protocol::User& user);

// A stored record counts only if its uid and email are both strings.
std::optional<SessionUser> parseCachedSessionUser(const std::string& json);
std::string serializeSessionUser(const SessionUser& user);

}  // namespace tw
