// Sign-in, registration, token refresh and the e-mail flows.

#include "server/src/api/handlers.h"
#include "server/src/api/session_tokens.h"
#include "server/src/auth/validate.h"
#include "server/src/core/crypto.h"
#include "server/src/store/store.h"

namespace tw::server::api {
namespace {

// One answer for an unknown address and a wrong password, so that sign-in reveals nothing.
ApiError wrongCredentials() { return error(401, code::invalidCredentials, "Wrong email or password."); }

Result<std::string, ApiError> emailField(const json& body) {
  const std::string* raw = stringMember(body, "email");
  if (!raw) return Unexpected(error(400, code::invalidEmail, "An e-mail address is required."));
  auto email = auth::normalizeEmail(*raw);
  if (!email) return Unexpected(error(400, code::invalidEmail, "Invalid email."));
  return *email;
}

// What a database transaction decided: an error to answer with, or the answer itself.
struct Outcome {
  std::optional<ApiError> error;
  json answer;
};

}  // namespace

Reply registerAccount(Services& s, Ctx& ctx) {
  TW_TRY(json body, bodyObject(ctx.request));
  TW_TRY(std::string email, emailField(body));
  const std::string* password = stringMember(body, "password");
  if (!password || !auth::acceptablePassword(*password)) {
    return Unexpected(error(400, code::invalidPassword, "Password is too weak (minimum 8 characters)."));
  }
  TW_CHECK(rateLimit(s, "register:ip:" + ctx.request.peer, s.config.rates.registerIp, ctx.nowMs));
  TW_CHECK(rateLimit(s, "register:acct:" + email, s.config.rates.registerAccount, ctx.nowMs));
  {
    TW_TRY(auto lease, connection(s));
    TW_TRY(auto existing, checked(s, store::findUserByEmail(*lease, email)));
    if (existing) return Unexpected(error(409, code::emailInUse, "This email is already registered."));
  }
  // Hash without holding a connection: it takes a while and the pool is small.
  std::string hash = s.hasher.hash(*password);

  store::UserRecord user;
  user.id = "u_" + randomToken(15);
  user.email = email;
  user.passwordHash = hash;
  user.emailVerified = !s.config.verificationRequired;
  user.createdAtMs = ctx.nowMs;
  TW_TRY(auto lease, connection(s));
  auto inserted = store::insertUser(*lease, user);
  if (!inserted) {
    if (inserted.error().kind == db::DbError::Kind::UniqueViolation) {
      return Unexpected(error(409, code::emailInUse, "This email is already registered."));
    }
    return Unexpected(dbFailure(s, inserted.error()));
  }
  TW_CHECK(applyAdminList(s, *lease, user));
  if (s.config.verificationRequired) {
    TW_CHECK(sendTokenMail(s, *lease, user, kPurposeVerify, ctx.nowMs));
    return jsonReply(201, json{{"verificationRequired", true}, {"email", user.email}});
  }
  TW_TRY(json answer, openSession(s, *lease, user, ctx));
  answer["verificationRequired"] = false;
  answer["email"] = user.email;
  return jsonReply(201, answer);
}

Reply login(Services& s, Ctx& ctx) {
  TW_TRY(json body, bodyObject(ctx.request));
  TW_TRY(std::string email, emailField(body));
  const std::string* password = stringMember(body, "password");
  TW_CHECK(rateLimit(s, "login:ip:" + ctx.request.peer, s.config.rates.loginIp, ctx.nowMs));
  TW_CHECK(rateLimit(s, "login:acct:" + email, s.config.rates.loginAccount, ctx.nowMs));
  if (!password || password->empty() || password->size() > auth::kMaxPasswordBytes) {
    s.hasher.verifyDummy("");
    return Unexpected(wrongCredentials());
  }
  std::optional<store::UserRecord> user;
  {
    TW_TRY(auto lease, connection(s));
    TW_TRY(user, checked(s, store::findUserByEmail(*lease, email)));
  }
  if (!user || !user->passwordHash) {
    s.hasher.verifyDummy(*password);
    return Unexpected(wrongCredentials());
  }
  if (!s.hasher.verify(*user->passwordHash, *password)) return Unexpected(wrongCredentials());
  // Only someone who knows the password learns that the account is disabled or unverified.
  if (user->disabledAtMs) return Unexpected(error(403, code::accountDisabled, "This account has been disabled."));
  if (s.config.verificationRequired && !user->emailVerified) {
    return Unexpected(error(403, code::emailNotVerified,
                            "Verify your email — we already sent a confirmation message."));
  }
  TW_TRY(auto lease, connection(s));
  TW_CHECK(applyAdminList(s, *lease, *user));
  TW_TRY(json answer, openSession(s, *lease, *user, ctx));
  return jsonReply(200, answer);
}

Reply refresh(Services& s, Ctx& ctx) {
  TW_TRY(json body, bodyObject(ctx.request));
  TW_CHECK(rateLimit(s, "refresh:ip:" + ctx.request.peer, s.config.rates.refreshIp, ctx.nowMs));
  const std::string* token = stringMember(body, "refreshToken");
  if (!token || token->empty()) return Unexpected(error(401, code::unauthorized, "A refresh token is required."));
  std::string oldHash = sha256Hex(*token);

  TW_TRY(auto lease, connection(s));
  auto decided = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<Outcome> {
    auto invalid = [] { return Outcome{error(401, code::unauthorized, "The session has ended; sign in again."), {}}; };
    auto target = store::findSessionByRefresh(c, oldHash);
    if (!target) return Unexpected(target.error());
    if (!*target) {
      // A token that was already exchanged: someone holds a copy. End the session for both.
      auto retired = store::findRetiredRefreshSession(c, oldHash);
      if (!retired) return Unexpected(retired.error());
      if (*retired) {
        auto revoked = store::revokeSession(c, **retired, ctx.nowMs, "refresh_token_reused");
        if (!revoked) return Unexpected(revoked.error());
        if (*revoked) s.log.line("security: reused refresh token; session " + **retired + " revoked");
      }
      return invalid();
    }
    if ((*target)->revoked || (*target)->refreshExpiresAtMs <= ctx.nowMs) return invalid();
    auto user = store::findUserById(c, (*target)->userId);
    if (!user) return Unexpected(user.error());
    if (!*user || (*user)->disabledAtMs) return invalid();
    if (auto limited = rateLimit(s, "refresh:acct:" + (*user)->id, s.config.rates.refreshAccount, ctx.nowMs);
        !limited) {
      return Outcome{limited.error(), {}};
    }
    std::string access = "at_" + randomToken(32);
    std::string next = "rt_" + randomToken(32);
    auto rotated = store::rotateSessionTokens(c, (*target)->sessionId, oldHash, sha256Hex(next),
                                                ctx.nowMs + s.config.refreshTtlMs, sha256Hex(access),
                                                ctx.nowMs + s.config.accessTtlMs, ctx.nowMs);
    if (!rotated) return Unexpected(rotated.error());
    if (!*rotated) return invalid();
    if (auto r = store::retireRefreshToken(c, oldHash, (*target)->sessionId, ctx.nowMs); !r) {
      return Unexpected(r.error());
    }
    if (auto r = store::noteUserSeen(c, (*user)->id, ctx.nowMs); !r) return Unexpected(r.error());
    return Outcome{std::nullopt, json{{"accessToken", access},
                                      {"refreshToken", next},
                                      {"expiresInMs", s.config.accessTtlMs},
                                      {"user", userJson(**user)}}};
  });
  TW_TRY(Outcome outcome, checked(s, std::move(decided)));
  if (outcome.error) return Unexpected(*outcome.error);
  return jsonReply(200, outcome.answer);
}

Reply logout(Services& s, Ctx& ctx) {
  TW_TRY(json body, bodyObject(ctx.request));
  // Authenticate before taking a connection: holding one while waiting for another could
  // exhaust the pool under load.
  std::optional<std::string> bearerSession;
  if (ctx.request.headers.get("authorization")) {
    if (auto session = authenticate(s, ctx.request, ctx.nowMs)) bearerSession = session->sessionId;
  }
  TW_TRY(auto lease, connection(s));
  if (const std::string* token = stringMember(body, "refreshToken"); token && !token->empty()) {
    TW_TRY(auto target, checked(s, store::findSessionByRefresh(*lease, sha256Hex(*token))));
    if (target) TW_CHECK(checked(s, store::revokeSession(*lease, target->sessionId, ctx.nowMs, "logout")));
  }
  if (bearerSession) TW_CHECK(checked(s, store::revokeSession(*lease, *bearerSession, ctx.nowMs, "logout")));
  return noContent();
}

Reply verifyEmail(Services& s, Ctx& ctx) {
  TW_TRY(json body, bodyObject(ctx.request));
  const std::string* token = stringMember(body, "token");
  if (!token || token->empty()) return Unexpected(error(400, code::tokenInvalid, "The verification link is invalid."));
  TW_CHECK(rateLimit(s, "token:ip:" + ctx.request.peer, s.config.rates.tokenIp, ctx.nowMs));
  std::string hash = sha256Hex(*token);
  TW_TRY(auto lease, connection(s));
  auto decided = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<Outcome> {
    auto found = store::findEmailToken(c, hash, kPurposeVerify);
    if (!found) return Unexpected(found.error());
    if (!*found || (*found)->used) {
      return Outcome{error(400, code::tokenInvalid, "This verification link is invalid or was already used."), {}};
    }
    if ((*found)->expiresAtMs <= ctx.nowMs) {
      return Outcome{error(400, code::tokenExpired, "This verification link has expired. Request a new one."), {}};
    }
    auto user = store::findUserById(c, (*found)->userId);
    if (!user) return Unexpected(user.error());
    if (!*user) return Outcome{error(400, code::tokenInvalid, "This verification link is invalid."), {}};
    if ((*user)->disabledAtMs) return Outcome{error(403, code::accountDisabled, "This account has been disabled."), {}};
    auto used = store::useEmailToken(c, hash, ctx.nowMs);
    if (!used) return Unexpected(used.error());
    if (!*used) return Outcome{error(400, code::tokenInvalid, "This verification link was already used."), {}};
    if (auto r = store::setEmailVerified(c, (*user)->id); !r) return Unexpected(r.error());
    (*user)->emailVerified = true;
    auto admin = applyAdminList(s, c, **user);
    if (!admin) return Outcome{admin.error(), {}};
    auto answer = openSession(s, c, **user, ctx);
    if (!answer) return Outcome{answer.error(), {}};
    return Outcome{std::nullopt, std::move(answer).value()};
  });
  TW_TRY(Outcome outcome, checked(s, std::move(decided)));
  if (outcome.error) return Unexpected(*outcome.error);
  return jsonReply(200, outcome.answer);
}

Reply resendVerification(Services& s, Ctx& ctx) {
  TW_TRY(json body, bodyObject(ctx.request));
  TW_TRY(std::string email, emailField(body));
  TW_CHECK(rateLimit(s, "resend:ip:" + ctx.request.peer, s.config.rates.resendIp, ctx.nowMs));
  TW_CHECK(rateLimit(s, "resend:acct:" + email, s.config.rates.resendAccount, ctx.nowMs));
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto user, checked(s, store::findUserByEmail(*lease, email)));
  // The same empty answer whether or not the address is known or already verified.
  if (user && !user->emailVerified && !user->disabledAtMs) {
    TW_CHECK(sendTokenMail(s, *lease, *user, kPurposeVerify, ctx.nowMs));
  }
  return noContent();
}

Reply forgotPassword(Services& s, Ctx& ctx) {
  TW_TRY(json body, bodyObject(ctx.request));
  TW_TRY(std::string email, emailField(body));
  TW_CHECK(rateLimit(s, "forgot:ip:" + ctx.request.peer, s.config.rates.forgotIp, ctx.nowMs));
  TW_CHECK(rateLimit(s, "forgot:acct:" + email, s.config.rates.forgotAccount, ctx.nowMs));
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto user, checked(s, store::findUserByEmail(*lease, email)));
  if (user && !user->disabledAtMs) TW_CHECK(sendTokenMail(s, *lease, *user, kPurposeReset, ctx.nowMs));
  return noContent();
}

Reply resetPassword(Services& s, Ctx& ctx) {
  TW_TRY(json body, bodyObject(ctx.request));
  const std::string* token = stringMember(body, "token");
  if (!token || token->empty()) {
    return Unexpected(error(400, code::tokenInvalid, "This reset link is invalid or has expired. Request a new one."));
  }
  const std::string* password = stringMember(body, "password");
  if (!password || !auth::acceptablePassword(*password)) {
    return Unexpected(error(400, code::invalidPassword, "Password is too weak (minimum 8 characters)."));
  }
  TW_CHECK(rateLimit(s, "token:ip:" + ctx.request.peer, s.config.rates.tokenIp, ctx.nowMs));
  std::string hash = sha256Hex(*token);
  auto tokenProblem = [&](const std::optional<store::EmailToken>& t) -> std::optional<ApiError> {
    if (!t || t->used) {
      return error(400, code::tokenInvalid, "This reset link is invalid or has expired. Request a new one.");
    }
    if (t->expiresAtMs <= ctx.nowMs) {
      return error(400, code::tokenExpired, "This reset link is invalid or has expired. Request a new one.");
    }
    return std::nullopt;
  };
  {
    // Refuse bad links before spending a password hash on them.
    TW_TRY(auto lease, connection(s));
    TW_TRY(auto found, checked(s, store::findEmailToken(*lease, hash, kPurposeReset)));
    if (auto problem = tokenProblem(found)) return Unexpected(*problem);
  }
  std::string passwordHash = s.hasher.hash(*password);
  TW_TRY(auto lease, connection(s));
  auto decided = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<Outcome> {
    auto found = store::findEmailToken(c, hash, kPurposeReset);
    if (!found) return Unexpected(found.error());
    if (auto problem = tokenProblem(*found)) return Outcome{*problem, {}};
    auto user = store::findUserById(c, (*found)->userId);
    if (!user) return Unexpected(user.error());
    if (!*user) return Outcome{tokenProblem(std::nullopt), {}};
    if ((*user)->disabledAtMs) return Outcome{error(403, code::accountDisabled, "This account has been disabled."), {}};
    auto used = store::useEmailToken(c, hash, ctx.nowMs);
    if (!used) return Unexpected(used.error());
    if (!*used) return Outcome{tokenProblem(std::nullopt), {}};
    const std::string& uid = (*user)->id;
    if (auto r = store::setPasswordHash(c, uid, passwordHash); !r) return Unexpected(r.error());
    // Whoever reads the mailbox owns the address; and a reset exists to lock others out.
    if (auto r = store::setEmailVerified(c, uid); !r) return Unexpected(r.error());
    if (auto r = store::useAllEmailTokens(c, uid, kPurposeReset, ctx.nowMs); !r) return Unexpected(r.error());
    auto revoked = store::revokeUserSessions(c, uid, ctx.nowMs, "password_reset", std::nullopt);
    if (!revoked) return Unexpected(revoked.error());
    return Outcome{std::nullopt, json()};
  });
  TW_TRY(Outcome outcome, checked(s, std::move(decided)));
  if (outcome.error) return Unexpected(*outcome.error);
  return noContent();
}

}  // namespace tw::server::api
