// The signed-in user's account: password, linked sign-in methods, device sessions, deletion.

#include "lib/protocol/sessions.h"
#include "server/src/api/handlers.h"
#include "server/src/api/hashing.h"
#include "server/src/api/session_tokens.h"
#include "server/src/auth/validate.h"
#include "server/src/store/email_tokens.h"
#include "server/src/store/sessions.h"
#include "server/src/store/users.h"

namespace tw::server::api {
namespace {

// This server has no Apple or Google credentials, so it cannot check their tokens; it says so
// with the codes the client already knows for a failed outside sign-in.
ApiError appleNotConfigured() {
  return error(400, ErrorCode::AppleAuthInvalid, "Sign in with Apple is not configured on this server.");
}

}  // namespace

// The log line and the 204 come only after store::deleteUser has reported success through checked.
Reply deleteAccount(Services& s, const Call&, const Session& session) {
  TW_TRY(auto lease, connection(s));
  TW_CHECK(checked(s, store::deleteUser(*lease, session.userId())));
  s.log.line("account: user " + session.userId() + " deleted their account");
  return noContent();
}

Reply passwordStatus(Services&, const Call&, const Session& session) {
  // Only whether a hash exists is reported, never anything about the hash itself.
  return answer(200, protocol::PasswordStatusAnswer{session.user.passwordHash.has_value()});
}

// The order is strength check, rate limit, current password, then hashing. A weak new password is
// refused before it spends any of the account's budget. An account with no password hash, such as
// one made through an outside sign-in, sets its first password without giving a current one.
Reply changePassword(Services& s, const Call& call, const Session& session,
                     const protocol::ChangePasswordRequest& body) {
  const store::UserRecord& user = session.user;
  if (!auth::acceptablePassword(body.newPassword)) {
    return Unexpected(error(400, ErrorCode::InvalidPassword, "Password is too weak (minimum 8 characters)."));
  }
  // A stolen access token must not become a way to guess the password.
  TW_CHECK(rateLimit(s, "changepw:acct:" + user.id, s.config.rates.changePasswordAccount, call.nowMs));
  if (user.passwordHash) {
    // 403 rather than 401: the session is fine, and a 401 would make the client refresh it.
    if (!body.currentPassword || body.currentPassword->empty()) {
      return Unexpected(error(403, ErrorCode::InvalidCredentials, "Enter your current password."));
    }
    TW_TRY(bool matches, passwordMatches(s, *user.passwordHash, *body.currentPassword));
    if (!matches) {
      return Unexpected(error(403, ErrorCode::InvalidCredentials, "Wrong email or password."));
    }
  }
  // The new hash is computed before a connection is leased, so the slow hashing never holds a
  // database connection.
  TW_TRY(std::string hash, hashPassword(s, body.newPassword));
  TW_TRY(auto lease, connection(s));
  // All three writes commit together or not at all: the new hash, the use of every outstanding
  // reset token, and the revocation of the user's sessions.
  auto changed = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<void> {
    if (auto r = store::setPasswordHash(c, user.id, hash); !r) return r;
    if (auto r = store::useAllEmailTokens(c, user.id, store::kPurposeReset, call.nowMs); !r) return r;
    // The caller's own session is passed as the one to spare, so the device that changed the
    // password stays signed in.
    auto revoked = store::revokeUserSessions(c, user.id, call.nowMs, "password_changed", session.sessionId);
    if (!revoked) return Unexpected(revoked.error());
    return Ok{};
  });
  TW_CHECK(checked(s, std::move(changed)));

  mail::MailMessage m;
  m.userId = user.id;
  m.to = user.email;
  m.kind = "password_changed";
  m.subject = "Your Tallywise password was changed";
  m.text =
      "The password of your Tallywise account was just changed, and your other devices were signed out.\n\n"
      "If this was not you, reset your password at once from the sign-in screen (\"Forgot password?\").\n";
  // The mail goes out only after the transaction has succeeded, and its fate does not turn the
  // already committed change into an error.
  s.mailer.send(std::move(m));
  // Only a message that leaves the machine counts as telling the user.
  return answer(200, protocol::ChangePasswordAnswer{s.mailer.delivers()});
}

Reply providersStatus(Services&, const Call&, const Session& session) {
  // Each flag says only whether that provider's subject is stored on the user record.
  return answer(200,
                protocol::ProvidersStatusAnswer{session.user.appleSub.has_value(), session.user.googleSub.has_value()});
}

Reply appleSignIn(Services&, const Call&) { return Unexpected(appleNotConfigured()); }

Reply googleSignIn(Services&, const Call&) {
  return Unexpected(error(400, ErrorCode::GoogleAuthInvalid, "Sign in with Google is not configured on this server."));
}

Reply appleLink(Services&, const Call&) { return Unexpected(appleNotConfigured()); }

Reply appleUnlink(Services& s, const Call&, const Session& session) {
  const store::UserRecord& user = session.user;
  // Unlinking an account that has no Apple link is a no-op that still answers 204, so repeating
  // the call is harmless.
  if (!user.appleSub) return noContent();
  // A 409 keeps a user from removing their last way to sign in: with no password and no Google
  // link, the Apple link stays.
  if (!user.passwordHash && !user.googleSub) {
    return Unexpected(error(409, ErrorCode::AuthMethodLockout,
                            "Set a password or link another sign-in method before removing this one."));
  }
  TW_TRY(auto lease, connection(s));
  TW_CHECK(checked(s, store::clearAppleLink(*lease, user.id)));
  return noContent();
}

Reply listSessions(Services& s, const Call& call, const Session& session) {
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto sessions, checked(s, store::listActiveSessions(*lease, session.userId(), call.nowMs)));
  protocol::SessionsAnswer list;
  for (const auto& item : sessions) {
    list.sessions.push_back(protocol::DeviceSession{item.id, item.deviceLabel, item.platform, item.clientKind,
                                                    item.id == session.sessionId, item.createdAtMs, item.lastSeenAtMs});
  }
  return answer(200, list);
}

Reply revokeSession(Services& s, const Call& call, const Session& session) {
  // The single path parameter is the session id; at(0) throws rather than reading past an empty
  // list.
  const std::string& sid = call.params.at(0);
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto sessions, checked(s, store::listActiveSessions(*lease, session.userId(), call.nowMs)));
  bool mine = false;
  // Ownership is decided only against the caller's sessions that are still active at call.nowMs,
  // so expired or revoked ids also get the 404.
  for (const auto& item : sessions) mine = mine || item.id == sid;
  // Someone else's session id gets the same answer as one that does not exist.
  if (!mine) return Unexpected(error(404, ErrorCode::NotFound, "No such session."));
  TW_CHECK(checked(s, store::revokeSession(*lease, sid, call.nowMs, "revoked_by_user")));
  // The answer tells the client whether it just revoked its own session and is now signed out.
  return answer(200, protocol::RevokeSessionAnswer{sid == session.sessionId});
}

Reply revokeOtherSessions(Services& s, const Call& call, const Session& session) {
  TW_TRY(auto lease, connection(s));
  // Every active session of the user ends except the one making the call.
  TW_CHECK(checked(
      s, store::revokeUserSessions(*lease, session.userId(), call.nowMs, "revoked_by_user", session.sessionId)));
  return noContent();
}

}  // namespace tw::server::api
