// Sign-in, registration, token refresh and the e-mail flows.

#include "api/handlers.h"
#include "api/session_tokens.h"
#include "auth/validate.h"
#include "core/crypto.h"
#include "store/store.h"

namespace tw::api {
namespace {

// One answer for an unknown address and a wrong password, so that sign-in reveals nothing.
ApiError wrong_credentials() { return error(401, code::invalid_credentials, "Wrong email or password."); }

Result<std::string, ApiError> email_field(const json& body) {
  const std::string* raw = string_member(body, "email");
  if (!raw) return Unexpected(error(400, code::invalid_email, "An e-mail address is required."));
  auto email = auth::normalize_email(*raw);
  if (!email) return Unexpected(error(400, code::invalid_email, "Invalid email."));
  return *email;
}

// What a database transaction decided: an error to answer with, or the answer itself.
struct Outcome {
  std::optional<ApiError> error;
  json answer;
};

}  // namespace

Reply register_account(Services& s, Ctx& ctx) {
  TW_TRY(json body, body_object(ctx.request));
  TW_TRY(std::string email, email_field(body));
  const std::string* password = string_member(body, "password");
  if (!password || !auth::acceptable_password(*password)) {
    return Unexpected(error(400, code::invalid_password, "Password is too weak (minimum 8 characters)."));
  }
  TW_CHECK(rate_limit(s, "register:ip:" + ctx.request.peer, s.config.rates.register_ip, ctx.now_ms));
  TW_CHECK(rate_limit(s, "register:acct:" + email, s.config.rates.register_account, ctx.now_ms));
  {
    TW_TRY(auto lease, connection(s));
    TW_TRY(auto existing, checked(s, store::find_user_by_email(*lease, email)));
    if (existing) return Unexpected(error(409, code::email_in_use, "This email is already registered."));
  }
  // Hash without holding a connection: it takes a while and the pool is small.
  std::string hash = s.hasher.hash(*password);

  store::UserRecord user;
  user.id = "u_" + random_token(15);
  user.email = email;
  user.password_hash = hash;
  user.email_verified = !s.config.verification_required;
  user.created_at_ms = ctx.now_ms;
  TW_TRY(auto lease, connection(s));
  auto inserted = store::insert_user(*lease, user);
  if (!inserted) {
    if (inserted.error().kind == db::DbError::Kind::unique_violation) {
      return Unexpected(error(409, code::email_in_use, "This email is already registered."));
    }
    return Unexpected(db_failure(s, inserted.error()));
  }
  TW_CHECK(apply_admin_list(s, *lease, user));
  if (s.config.verification_required) {
    TW_CHECK(send_token_mail(s, *lease, user, kPurposeVerify, ctx.now_ms));
    return json_reply(201, json{{"verificationRequired", true}, {"email", user.email}});
  }
  TW_TRY(json answer, open_session(s, *lease, user, ctx));
  answer["verificationRequired"] = false;
  answer["email"] = user.email;
  return json_reply(201, answer);
}

Reply login(Services& s, Ctx& ctx) {
  TW_TRY(json body, body_object(ctx.request));
  TW_TRY(std::string email, email_field(body));
  const std::string* password = string_member(body, "password");
  TW_CHECK(rate_limit(s, "login:ip:" + ctx.request.peer, s.config.rates.login_ip, ctx.now_ms));
  TW_CHECK(rate_limit(s, "login:acct:" + email, s.config.rates.login_account, ctx.now_ms));
  if (!password || password->empty() || password->size() > auth::kMaxPasswordBytes) {
    s.hasher.verify_dummy("");
    return Unexpected(wrong_credentials());
  }
  std::optional<store::UserRecord> user;
  {
    TW_TRY(auto lease, connection(s));
    TW_TRY(user, checked(s, store::find_user_by_email(*lease, email)));
  }
  if (!user || !user->password_hash) {
    s.hasher.verify_dummy(*password);
    return Unexpected(wrong_credentials());
  }
  if (!s.hasher.verify(*user->password_hash, *password)) return Unexpected(wrong_credentials());
  // Only someone who knows the password learns that the account is disabled or unverified.
  if (user->disabled_at_ms) return Unexpected(error(403, code::account_disabled, "This account has been disabled."));
  if (s.config.verification_required && !user->email_verified) {
    return Unexpected(error(403, code::email_not_verified,
                            "Verify your email — we already sent a confirmation message."));
  }
  TW_TRY(auto lease, connection(s));
  TW_CHECK(apply_admin_list(s, *lease, *user));
  TW_TRY(json answer, open_session(s, *lease, *user, ctx));
  return json_reply(200, answer);
}

Reply refresh(Services& s, Ctx& ctx) {
  TW_TRY(json body, body_object(ctx.request));
  TW_CHECK(rate_limit(s, "refresh:ip:" + ctx.request.peer, s.config.rates.refresh_ip, ctx.now_ms));
  const std::string* token = string_member(body, "refreshToken");
  if (!token || token->empty()) return Unexpected(error(401, code::unauthorized, "A refresh token is required."));
  std::string old_hash = sha256_hex(*token);

  TW_TRY(auto lease, connection(s));
  auto decided = db::write_transaction(*lease, [&](db::Connection& c) -> db::DbResult<Outcome> {
    auto invalid = [] { return Outcome{error(401, code::unauthorized, "The session has ended; sign in again."), {}}; };
    auto target = store::find_session_by_refresh(c, old_hash);
    if (!target) return Unexpected(target.error());
    if (!*target) {
      // A token that was already exchanged: someone holds a copy. End the session for both.
      auto retired = store::find_retired_refresh_session(c, old_hash);
      if (!retired) return Unexpected(retired.error());
      if (*retired) {
        auto revoked = store::revoke_session(c, **retired, ctx.now_ms, "refresh_token_reused");
        if (!revoked) return Unexpected(revoked.error());
        if (*revoked) s.log.line("security: reused refresh token; session " + **retired + " revoked");
      }
      return invalid();
    }
    if ((*target)->revoked || (*target)->refresh_expires_at_ms <= ctx.now_ms) return invalid();
    auto user = store::find_user_by_id(c, (*target)->user_id);
    if (!user) return Unexpected(user.error());
    if (!*user || (*user)->disabled_at_ms) return invalid();
    if (auto limited = rate_limit(s, "refresh:acct:" + (*user)->id, s.config.rates.refresh_account, ctx.now_ms);
        !limited) {
      return Outcome{limited.error(), {}};
    }
    std::string access = "at_" + random_token(32);
    std::string next = "rt_" + random_token(32);
    auto rotated = store::rotate_session_tokens(c, (*target)->session_id, old_hash, sha256_hex(next),
                                                ctx.now_ms + s.config.refresh_ttl_ms, sha256_hex(access),
                                                ctx.now_ms + s.config.access_ttl_ms, ctx.now_ms);
    if (!rotated) return Unexpected(rotated.error());
    if (!*rotated) return invalid();
    if (auto r = store::retire_refresh_token(c, old_hash, (*target)->session_id, ctx.now_ms); !r) {
      return Unexpected(r.error());
    }
    if (auto r = store::note_user_seen(c, (*user)->id, ctx.now_ms); !r) return Unexpected(r.error());
    return Outcome{std::nullopt, json{{"accessToken", access},
                                      {"refreshToken", next},
                                      {"expiresInMs", s.config.access_ttl_ms},
                                      {"user", user_json(**user)}}};
  });
  TW_TRY(Outcome outcome, checked(s, std::move(decided)));
  if (outcome.error) return Unexpected(*outcome.error);
  return json_reply(200, outcome.answer);
}

Reply logout(Services& s, Ctx& ctx) {
  TW_TRY(json body, body_object(ctx.request));
  // Authenticate before taking a connection: holding one while waiting for another could
  // exhaust the pool under load.
  std::optional<std::string> bearer_session;
  if (ctx.request.header("authorization")) {
    if (auto session = authenticate(s, ctx.request, ctx.now_ms)) bearer_session = session->session_id;
  }
  TW_TRY(auto lease, connection(s));
  if (const std::string* token = string_member(body, "refreshToken"); token && !token->empty()) {
    TW_TRY(auto target, checked(s, store::find_session_by_refresh(*lease, sha256_hex(*token))));
    if (target) TW_CHECK(checked(s, store::revoke_session(*lease, target->session_id, ctx.now_ms, "logout")));
  }
  if (bearer_session) TW_CHECK(checked(s, store::revoke_session(*lease, *bearer_session, ctx.now_ms, "logout")));
  return no_content();
}

Reply verify_email(Services& s, Ctx& ctx) {
  TW_TRY(json body, body_object(ctx.request));
  const std::string* token = string_member(body, "token");
  if (!token || token->empty()) return Unexpected(error(400, code::token_invalid, "The verification link is invalid."));
  TW_CHECK(rate_limit(s, "token:ip:" + ctx.request.peer, s.config.rates.token_ip, ctx.now_ms));
  std::string hash = sha256_hex(*token);
  TW_TRY(auto lease, connection(s));
  auto decided = db::write_transaction(*lease, [&](db::Connection& c) -> db::DbResult<Outcome> {
    auto found = store::find_email_token(c, hash, kPurposeVerify);
    if (!found) return Unexpected(found.error());
    if (!*found || (*found)->used) {
      return Outcome{error(400, code::token_invalid, "This verification link is invalid or was already used."), {}};
    }
    if ((*found)->expires_at_ms <= ctx.now_ms) {
      return Outcome{error(400, code::token_expired, "This verification link has expired. Request a new one."), {}};
    }
    auto user = store::find_user_by_id(c, (*found)->user_id);
    if (!user) return Unexpected(user.error());
    if (!*user) return Outcome{error(400, code::token_invalid, "This verification link is invalid."), {}};
    if ((*user)->disabled_at_ms) return Outcome{error(403, code::account_disabled, "This account has been disabled."), {}};
    auto used = store::use_email_token(c, hash, ctx.now_ms);
    if (!used) return Unexpected(used.error());
    if (!*used) return Outcome{error(400, code::token_invalid, "This verification link was already used."), {}};
    if (auto r = store::set_email_verified(c, (*user)->id); !r) return Unexpected(r.error());
    (*user)->email_verified = true;
    auto admin = apply_admin_list(s, c, **user);
    if (!admin) return Outcome{admin.error(), {}};
    auto answer = open_session(s, c, **user, ctx);
    if (!answer) return Outcome{answer.error(), {}};
    return Outcome{std::nullopt, std::move(answer).value()};
  });
  TW_TRY(Outcome outcome, checked(s, std::move(decided)));
  if (outcome.error) return Unexpected(*outcome.error);
  return json_reply(200, outcome.answer);
}

Reply resend_verification(Services& s, Ctx& ctx) {
  TW_TRY(json body, body_object(ctx.request));
  TW_TRY(std::string email, email_field(body));
  TW_CHECK(rate_limit(s, "resend:ip:" + ctx.request.peer, s.config.rates.resend_ip, ctx.now_ms));
  TW_CHECK(rate_limit(s, "resend:acct:" + email, s.config.rates.resend_account, ctx.now_ms));
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto user, checked(s, store::find_user_by_email(*lease, email)));
  // The same empty answer whether or not the address is known or already verified.
  if (user && !user->email_verified && !user->disabled_at_ms) {
    TW_CHECK(send_token_mail(s, *lease, *user, kPurposeVerify, ctx.now_ms));
  }
  return no_content();
}

Reply forgot_password(Services& s, Ctx& ctx) {
  TW_TRY(json body, body_object(ctx.request));
  TW_TRY(std::string email, email_field(body));
  TW_CHECK(rate_limit(s, "forgot:ip:" + ctx.request.peer, s.config.rates.forgot_ip, ctx.now_ms));
  TW_CHECK(rate_limit(s, "forgot:acct:" + email, s.config.rates.forgot_account, ctx.now_ms));
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto user, checked(s, store::find_user_by_email(*lease, email)));
  if (user && !user->disabled_at_ms) TW_CHECK(send_token_mail(s, *lease, *user, kPurposeReset, ctx.now_ms));
  return no_content();
}

Reply reset_password(Services& s, Ctx& ctx) {
  TW_TRY(json body, body_object(ctx.request));
  const std::string* token = string_member(body, "token");
  if (!token || token->empty()) {
    return Unexpected(error(400, code::token_invalid, "This reset link is invalid or has expired. Request a new one."));
  }
  const std::string* password = string_member(body, "password");
  if (!password || !auth::acceptable_password(*password)) {
    return Unexpected(error(400, code::invalid_password, "Password is too weak (minimum 8 characters)."));
  }
  TW_CHECK(rate_limit(s, "token:ip:" + ctx.request.peer, s.config.rates.token_ip, ctx.now_ms));
  std::string hash = sha256_hex(*token);
  auto token_problem = [&](const std::optional<store::EmailToken>& t) -> std::optional<ApiError> {
    if (!t || t->used) {
      return error(400, code::token_invalid, "This reset link is invalid or has expired. Request a new one.");
    }
    if (t->expires_at_ms <= ctx.now_ms) {
      return error(400, code::token_expired, "This reset link is invalid or has expired. Request a new one.");
    }
    return std::nullopt;
  };
  {
    // Refuse bad links before spending a password hash on them.
    TW_TRY(auto lease, connection(s));
    TW_TRY(auto found, checked(s, store::find_email_token(*lease, hash, kPurposeReset)));
    if (auto problem = token_problem(found)) return Unexpected(*problem);
  }
  std::string password_hash = s.hasher.hash(*password);
  TW_TRY(auto lease, connection(s));
  auto decided = db::write_transaction(*lease, [&](db::Connection& c) -> db::DbResult<Outcome> {
    auto found = store::find_email_token(c, hash, kPurposeReset);
    if (!found) return Unexpected(found.error());
    if (auto problem = token_problem(*found)) return Outcome{*problem, {}};
    auto user = store::find_user_by_id(c, (*found)->user_id);
    if (!user) return Unexpected(user.error());
    if (!*user) return Outcome{token_problem(std::nullopt), {}};
    if ((*user)->disabled_at_ms) return Outcome{error(403, code::account_disabled, "This account has been disabled."), {}};
    auto used = store::use_email_token(c, hash, ctx.now_ms);
    if (!used) return Unexpected(used.error());
    if (!*used) return Outcome{token_problem(std::nullopt), {}};
    const std::string& uid = (*user)->id;
    if (auto r = store::set_password_hash(c, uid, password_hash); !r) return Unexpected(r.error());
    // Whoever reads the mailbox owns the address; and a reset exists to lock others out.
    if (auto r = store::set_email_verified(c, uid); !r) return Unexpected(r.error());
    if (auto r = store::use_all_email_tokens(c, uid, kPurposeReset, ctx.now_ms); !r) return Unexpected(r.error());
    auto revoked = store::revoke_user_sessions(c, uid, ctx.now_ms, "password_reset", std::nullopt);
    if (!revoked) return Unexpected(revoked.error());
    return Outcome{std::nullopt, json()};
  });
  TW_TRY(Outcome outcome, checked(s, std::move(decided)));
  if (outcome.error) return Unexpected(*outcome.error);
  return no_content();
}

}  // namespace tw::api
