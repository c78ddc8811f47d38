// The signed-in user's account: password, linked sign-in methods, device sessions, deletion.

#include "server/src/api/handlers.h"
#include "server/src/api/session_tokens.h"
#include "server/src/auth/validate.h"
#include "server/src/store/store.h"

namespace tw::server::api {

Reply deleteAccount(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.nowMs));
  TW_TRY(auto lease, connection(s));
  // Sessions, tokens, preferences and the mail log go with the user (ON DELETE CASCADE).
  TW_CHECK(checked(s, store::deleteUser(*lease, session.user.id)));
  s.log.line("account: user " + session.user.id + " deleted their account");
  return noContent();
}

Reply passwordStatus(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.nowMs));
  return jsonReply(200, json{{"hasPassword", session.user.passwordHash.has_value()}});
}

Reply changePassword(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.nowMs));
  TW_TRY(json body, bodyObject(ctx.request));
  const store::UserRecord& user = session.user;
  const std::string* next = stringMember(body, "newPassword");
  if (!next || !auth::acceptablePassword(*next)) {
    return Unexpected(error(400, code::invalidPassword, "Password is too weak (minimum 8 characters)."));
  }
  auto currentIt = body.find("currentPassword");
  bool hasCurrent = currentIt != body.end() && !currentIt->is_null();
  if (hasCurrent && !currentIt->is_string()) {
    return Unexpected(error(400, code::invalidCredentials, "The current password must be a string."));
  }
  // A stolen access token must not become a way to guess the password.
  TW_CHECK(rateLimit(s, "changepw:acct:" + user.id, s.config.rates.changePasswordAccount, ctx.nowMs));
  if (user.passwordHash) {
    // 403 rather than 401: the session is fine, and a 401 would make the client refresh it.
    if (!hasCurrent || currentIt->get_ref<const std::string&>().empty()) {
      return Unexpected(error(403, code::invalidCredentials, "Enter your current password."));
    }
    if (!s.hasher.verify(*user.passwordHash, currentIt->get_ref<const std::string&>())) {
      return Unexpected(error(403, code::invalidCredentials, "Wrong email or password."));
    }
  }
  std::string hash = s.hasher.hash(*next);
  TW_TRY(auto lease, connection(s));
  auto changed = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<void> {
    if (auto r = store::setPasswordHash(c, user.id, hash); !r) return r;
    if (auto r = store::useAllEmailTokens(c, user.id, kPurposeReset, ctx.nowMs); !r) return r;
    auto revoked = store::revokeUserSessions(c, user.id, ctx.nowMs, "password_changed", session.sessionId);
    if (!revoked) return Unexpected(revoked.error());
    return Ok{};
  });
  TW_CHECK(checked(s, std::move(changed)));

  mail::MailMessage m;
  m.userId = user.id;
  m.to = user.email;
  m.kind = "password_changed";
  m.subject = "Your Tallywise password was changed";
  m.text = "The password of your Tallywise account was just changed, and your other devices were signed out.\n\n"
           "If this was not you, reset your password at once from the sign-in screen (\"Forgot password?\").\n";
  s.mailer.send(std::move(m));
  // Only a message that leaves the machine counts as telling the user.
  return jsonReply(200, json{{"emailNotified", s.mailer.delivers()}});
}

Reply providersStatus(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.nowMs));
  return jsonReply(200, json{{"appleLinked", session.user.appleSub.has_value()},
                              {"googleLinked", session.user.googleSub.has_value()}});
}

// This server has no Apple or Google credentials, so it cannot check their tokens; it says so
// with the codes the client already knows for a failed outside sign-in.
Reply appleSignIn(Services&, Ctx&) {
  return Unexpected(error(400, code::appleAuthInvalid, "Sign in with Apple is not configured on this server."));
}

Reply googleSignIn(Services&, Ctx&) {
  return Unexpected(error(400, code::googleAuthInvalid, "Sign in with Google is not configured on this server."));
}

Reply appleLink(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.nowMs));
  return Unexpected(error(400, code::appleAuthInvalid, "Sign in with Apple is not configured on this server."));
}

Reply appleUnlink(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.nowMs));
  const store::UserRecord& user = session.user;
  if (!user.appleSub) return noContent();
  if (!user.passwordHash && !user.googleSub) {
    return Unexpected(error(409, code::authMethodLockout,
                            "Set a password or link another sign-in method before removing this one."));
  }
  TW_TRY(auto lease, connection(s));
  TW_CHECK(checked(s, store::clearAppleLink(*lease, user.id)));
  return noContent();
}

Reply listSessions(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.nowMs));
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto sessions, checked(s, store::listActiveSessions(*lease, session.user.id, ctx.nowMs)));
  json list = json::array();
  for (const auto& item : sessions) {
    list.push_back(json{{"sid", item.id},
                        {"deviceLabel", item.deviceLabel},
                        {"platform", item.platform},
                        {"clientKind", item.clientKind},
                        {"current", item.id == session.sessionId},
                        {"createdAtMs", item.createdAtMs},
                        {"lastSeenAtMs", item.lastSeenAtMs}});
  }
  return jsonReply(200, json{{"sessions", list}});
}

Reply revokeSession(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.nowMs));
  const std::string& sid = ctx.params.at(0);
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto sessions, checked(s, store::listActiveSessions(*lease, session.user.id, ctx.nowMs)));
  bool mine = false;
  for (const auto& item : sessions) mine = mine || item.id == sid;
  // Someone else's session id gets the same answer as one that does not exist.
  if (!mine) return Unexpected(error(404, code::notFound, "No such session."));
  TW_CHECK(checked(s, store::revokeSession(*lease, sid, ctx.nowMs, "revoked_by_user")));
  return jsonReply(200, json{{"revokedCurrent", sid == session.sessionId}});
}

Reply revokeOtherSessions(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.nowMs));
  TW_TRY(auto lease, connection(s));
  TW_CHECK(checked(s, store::revokeUserSessions(*lease, session.user.id, ctx.nowMs, "revoked_by_user",
                                                  session.sessionId)));
  return noContent();
}

}  // namespace tw::server::api
