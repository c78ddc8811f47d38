// The signed-in user's account: password, linked sign-in methods, device sessions, deletion.

#include "api/handlers.h"
#include "api/session_tokens.h"
#include "auth/validate.h"
#include "store/store.h"

namespace tw::api {

Reply delete_account(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.now_ms));
  TW_TRY(auto lease, connection(s));
  // Sessions, tokens, preferences and the mail log go with the user (ON DELETE CASCADE).
  TW_CHECK(checked(s, store::delete_user(*lease, session.user.id)));
  s.log.line("account: user " + session.user.id + " deleted their account");
  return no_content();
}

Reply password_status(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.now_ms));
  return json_reply(200, json{{"hasPassword", session.user.password_hash.has_value()}});
}

Reply change_password(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.now_ms));
  TW_TRY(json body, body_object(ctx.request));
  const store::UserRecord& user = session.user;
  const std::string* next = string_member(body, "newPassword");
  if (!next || !auth::acceptable_password(*next)) {
    return Unexpected(error(400, code::invalid_password, "Password is too weak (minimum 8 characters)."));
  }
  auto current_it = body.find("currentPassword");
  bool has_current = current_it != body.end() && !current_it->is_null();
  if (has_current && !current_it->is_string()) {
    return Unexpected(error(400, code::invalid_credentials, "The current password must be a string."));
  }
  // A stolen access token must not become a way to guess the password.
  TW_CHECK(rate_limit(s, "changepw:acct:" + user.id, s.config.rates.change_password_account, ctx.now_ms));
  if (user.password_hash) {
    // 403 rather than 401: the session is fine, and a 401 would make the client refresh it.
    if (!has_current || current_it->get_ref<const std::string&>().empty()) {
      return Unexpected(error(403, code::invalid_credentials, "Enter your current password."));
    }
    if (!s.hasher.verify(*user.password_hash, current_it->get_ref<const std::string&>())) {
      return Unexpected(error(403, code::invalid_credentials, "Wrong email or password."));
    }
  }
  std::string hash = s.hasher.hash(*next);
  TW_TRY(auto lease, connection(s));
  auto changed = db::write_transaction(*lease, [&](db::Connection& c) -> db::DbResult<void> {
    if (auto r = store::set_password_hash(c, user.id, hash); !r) return r;
    if (auto r = store::use_all_email_tokens(c, user.id, kPurposeReset, ctx.now_ms); !r) return r;
    auto revoked = store::revoke_user_sessions(c, user.id, ctx.now_ms, "password_changed", session.session_id);
    if (!revoked) return Unexpected(revoked.error());
    return Ok{};
  });
  TW_CHECK(checked(s, std::move(changed)));

  mail::MailMessage m;
  m.user_id = user.id;
  m.to = user.email;
  m.kind = "password_changed";
  m.subject = "Your Tallywise password was changed";
  m.text = "The password of your Tallywise account was just changed, and your other devices were signed out.\n\n"
           "If this was not you, reset your password at once from the sign-in screen (\"Forgot password?\").\n";
  s.mailer.send(std::move(m));
  // Only a message that leaves the machine counts as telling the user.
  return json_reply(200, json{{"emailNotified", s.mailer.delivers()}});
}

Reply providers_status(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.now_ms));
  return json_reply(200, json{{"appleLinked", session.user.apple_sub.has_value()},
                              {"googleLinked", session.user.google_sub.has_value()}});
}

// This server has no Apple or Google credentials, so it cannot check their tokens; it says so
// with the codes the client already knows for a failed outside sign-in.
Reply apple_sign_in(Services&, Ctx&) {
  return Unexpected(error(400, code::apple_auth_invalid, "Sign in with Apple is not configured on this server."));
}

Reply google_sign_in(Services&, Ctx&) {
  return Unexpected(error(400, code::google_auth_invalid, "Sign in with Google is not configured on this server."));
}

Reply apple_link(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.now_ms));
  return Unexpected(error(400, code::apple_auth_invalid, "Sign in with Apple is not configured on this server."));
}

Reply apple_unlink(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.now_ms));
  const store::UserRecord& user = session.user;
  if (!user.apple_sub) return no_content();
  if (!user.password_hash && !user.google_sub) {
    return Unexpected(error(409, code::auth_method_lockout,
                            "Set a password or link another sign-in method before removing this one."));
  }
  TW_TRY(auto lease, connection(s));
  TW_CHECK(checked(s, store::clear_apple_link(*lease, user.id)));
  return no_content();
}

Reply list_sessions(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.now_ms));
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto sessions, checked(s, store::list_active_sessions(*lease, session.user.id, ctx.now_ms)));
  json list = json::array();
  for (const auto& item : sessions) {
    list.push_back(json{{"sid", item.id},
                        {"deviceLabel", item.device_label},
                        {"platform", item.platform},
                        {"clientKind", item.client_kind},
                        {"current", item.id == session.session_id},
                        {"createdAtMs", item.created_at_ms},
                        {"lastSeenAtMs", item.last_seen_at_ms}});
  }
  return json_reply(200, json{{"sessions", list}});
}

Reply revoke_session(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.now_ms));
  const std::string& sid = ctx.params.at(0);
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto sessions, checked(s, store::list_active_sessions(*lease, session.user.id, ctx.now_ms)));
  bool mine = false;
  for (const auto& item : sessions) mine = mine || item.id == sid;
  // Someone else's session id gets the same answer as one that does not exist.
  if (!mine) return Unexpected(error(404, code::not_found, "No such session."));
  TW_CHECK(checked(s, store::revoke_session(*lease, sid, ctx.now_ms, "revoked_by_user")));
  return json_reply(200, json{{"revokedCurrent", sid == session.session_id}});
}

Reply revoke_other_sessions(Services& s, Ctx& ctx) {
  TW_TRY(auto session, authenticate(s, ctx.request, ctx.now_ms));
  TW_TRY(auto lease, connection(s));
  TW_CHECK(checked(s, store::revoke_user_sessions(*lease, session.user.id, ctx.now_ms, "revoked_by_user",
                                                  session.session_id)));
  return no_content();
}

}  // namespace tw::api
