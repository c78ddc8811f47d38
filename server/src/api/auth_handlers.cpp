// Sign-in, registration, token refresh and the e-mail flows.

#include "server/src/api/handlers.h"
#include "server/src/api/hashing.h"
#include "server/src/api/session_tokens.h"
#include "server/src/auth/rate_limiter.h"
#include "server/src/auth/validate.h"
#include "server/src/core/crypto.h"
#include "server/src/store/email_tokens.h"
#include "server/src/store/login_failures.h"
#include "server/src/store/sessions.h"
#include "server/src/store/users.h"

namespace tw::server::api {
namespace {

// What a database transaction decided: committed either way, then answered or refused.
template <class T>
using Decision = Result<T, ApiError>;

// One answer for an unknown address and a wrong password, so that sign-in reveals nothing.
ApiError wrongCredentials() { return error(401, ErrorCode::InvalidCredentials, "Wrong email or password."); }

Result<std::string, ApiError> normalizedEmail(const std::string& raw) {
  auto email = auth::normalizeEmail(raw);
  if (!email) return Unexpected(error(400, ErrorCode::InvalidEmail, "Invalid email."));
  return *email;
}

Result<void, ApiError> acceptablePassword(const std::string& password) {
  if (auth::acceptablePassword(password)) return Ok{};
  return Unexpected(error(400, ErrorCode::InvalidPassword, "Password is too weak (minimum 8 characters)."));
}

// The three counters a sign-in attempt touches. Addresses count as auth::clientKey() groups them.
struct LoginKeys {
  std::string email;
  std::string peer;
  std::string address() const { return "ip:" + auth::clientKey(peer); }
  std::string pair() const { return "pair:" + email + " " + auth::clientKey(peer); }
  std::string account() const { return "acct:" + email; }
};

// Counts the attempt as failed before the password is checked, in the same transaction that
// decides whether it may go ahead: concurrent guesses on any number of processes then see each
// other, and a guess that is still being hashed counts already.
Result<void, ApiError> admitLogin(Services& s, const LoginKeys& keys, std::int64_t nowMs) {
  const auth::LoginThrottle& rule = s.config.rates.login;
  if (!rule.enabled()) return Ok{};
  TW_TRY(auto lease, connection(s));
  auto decided = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<std::int64_t> {
    // Always in this order, so that two transactions never wait on each other's rows.
    auto address = store::lockLoginFailures(c, keys.address(), rule.windowMs, nowMs);
    if (!address) return Unexpected(address.error());
    auto account = store::lockLoginFailures(c, keys.account(), rule.accountWindowMs, nowMs);
    if (!account) return Unexpected(account.error());
    auto pair = store::lockLoginFailures(c, keys.pair(), rule.windowMs, nowMs);
    if (!pair) return Unexpected(pair.error());
    bool familiar = false;
    if (account->failures >= rule.accountFailures) {
      auto known = store::signedInFrom(c, keys.email, keys.peer);
      if (!known) return Unexpected(known.error());
      familiar = *known;
    }
    std::int64_t wait = rule.wait(*address, *pair, *account, familiar, nowMs);
    if (wait > 0) return wait;
    for (const std::string& key : {keys.address(), keys.account(), keys.pair()}) {
      if (auto r = store::addLoginFailure(c, key, nowMs); !r) return Unexpected(r.error());
    }
    return std::int64_t{0};
  });
  TW_TRY(std::int64_t wait, checked(s, std::move(decided)));
  if (wait == 0) return Ok{};
  ApiError e = error(429, ErrorCode::RateLimit, "Too many attempts. Try again later.");
  e.retryAfterS = (wait + 999) / 1000;
  return Unexpected(e);
}

// The right password: the attempt was no guess after all, and this address owes no more delay.
Result<void, ApiError> forgiveLogin(Services& s, const LoginKeys& keys) {
  if (!s.config.rates.login.enabled()) return Ok{};
  TW_TRY(auto lease, connection(s));
  return checked(s, db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<void> {
                   for (const std::string& key : {keys.address(), keys.account()}) {
                     if (auto r = store::withdrawLoginFailure(c, key); !r) return r;
                   }
                   return store::forgetLoginFailures(c, keys.pair());
                 }));
}

// An attempt the hashing pool refused for load checked nothing: it takes back what admitLogin
// counted, so that the owner typing the right password during a flood owes no delay for it.
Reply refusedForLoad(Services& s, const LoginKeys& keys, ApiError busy) {
  if (s.config.rates.login.enabled()) {
    TW_TRY(auto lease, connection(s));
    TW_CHECK(checked(s, db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<void> {
                       for (const std::string& key : {keys.address(), keys.account(), keys.pair()}) {
                         if (auto r = store::withdrawLoginFailure(c, key); !r) return r;
                       }
                       return Ok{};
                     })));
  }
  return Unexpected(std::move(busy));
}

ApiError accountDisabled() { return error(403, ErrorCode::AccountDisabled, "This account has been disabled."); }

// What a mailed link's holder is told when the link does not work.
struct LinkTexts {
  const char* invalid;  // unknown or used
  const char* expired;
};

std::optional<ApiError> linkProblem(const std::optional<store::EmailToken>& t, std::int64_t nowMs,
                                    const LinkTexts& texts) {
  if (!t || t->used) return error(400, ErrorCode::TokenInvalid, texts.invalid);
  if (t->expiresAtMs <= nowMs) return error(400, ErrorCode::TokenExpired, texts.expired);
  return std::nullopt;
}

// Refuses a bad link before a password hash is spent on it; the write checks it again.
Result<void, ApiError> refuseBadLink(Services& s, const std::string& tokenHash, std::string_view purpose,
                                     std::int64_t nowMs, const LinkTexts& texts) {
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto found, checked(s, store::findEmailToken(*lease, tokenHash, purpose)));
  if (auto problem = linkProblem(found, nowMs, texts)) return Unexpected(*problem);
  return Ok{};
}

}  // namespace

Reply registerAccount(Services& s, const Call& call, const protocol::RegisterRequest& body) {
  TW_TRY(std::string email, normalizedEmail(body.email));
  TW_CHECK(acceptablePassword(body.password));
  TW_CHECK(rateLimit(s, addressKey("register", call), s.config.rates.registerIp, call.nowMs));
  TW_CHECK(rateLimit(s, "register:acct:" + email, s.config.rates.registerAccount, call.nowMs));
  auto inUse = [] { return error(409, ErrorCode::EmailInUse, "This email is already registered."); };
  // An address nobody has proved to own yet is not taken: anyone may have typed it, and its owner
  // must still be able to get the account. Registering it again replaces the password, voids the
  // earlier links and ends the address's sessions. Each registration answers a new proof, and
  // verification keeps the stored password only for the client that shows the latest one: the
  // one that chose it (see verifyEmail).
  auto claimable = [&](const store::UserRecord& u) {
    return s.config.verificationRequired && !u.emailVerified && !u.disabledAtMs;
  };
  {
    TW_TRY(auto lease, connection(s));
    TW_TRY(auto existing, checked(s, store::findUserByEmail(*lease, email)));
    if (existing && !claimable(*existing)) return Unexpected(inUse());
  }
  // Hash without holding a connection: it takes a while and the pool is small.
  TW_TRY(std::string hash, hashPassword(s, body.password));
  const std::string proof = randomToken(32);
  const std::optional<std::string> proofHash = sha256Hex(proof);

  TW_TRY(auto lease, connection(s));
  struct Registration {
    store::UserRecord user;
    std::optional<protocol::TokenAnswer> tokens;
  };
  using Registered = Decision<Registration>;
  // The user and its first session are written together: a request that fails leaves neither.
  auto decided = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<Registered> {
    auto existing = store::findUserByEmail(c, email);
    if (!existing) return Unexpected(existing.error());
    store::UserRecord user;
    if (*existing) {
      if (!claimable(**existing)) return Registered(inUse());
      user = std::move(**existing);
      if (auto r = store::setPasswordHash(c, user.id, hash); !r) return Unexpected(r.error());
      user.passwordHash = hash;
      for (const char* purpose : {store::kPurposeVerify, store::kPurposeReset}) {
        if (auto r = store::useAllEmailTokens(c, user.id, purpose, call.nowMs); !r) return Unexpected(r.error());
      }
      auto revoked = store::revokeUserSessions(c, user.id, call.nowMs, "registered_again", std::nullopt);
      if (!revoked) return Unexpected(revoked.error());
    } else {
      user.id = "u_" + randomToken(15);
      user.email = email;
      user.passwordHash = hash;
      // Also when the server does not ask for verification: the address is then unproved, and
      // stays so (and out of the administrator list) until a link sent to it is followed.
      user.emailVerified = false;
      user.createdAtMs = call.nowMs;
      if (auto r = store::insertUser(c, user); !r) return Unexpected(r.error());
    }
    if (auto r = store::setRegistrationProof(c, user.id, proofHash); !r) return Unexpected(r.error());
    if (!s.config.verificationRequired) {
      auto tokens = startSession(s, c, user, call);
      if (!tokens) return Unexpected(tokens.error());
      return Registered(Registration{std::move(user), std::move(*tokens)});
    }
    return Registered(Registration{std::move(user), std::nullopt});
  });
  if (!decided && decided.error().kind == db::DbError::Kind::UniqueViolation) return Unexpected(inUse());
  TW_TRY(auto decision, checked(s, std::move(decided)));
  TW_TRY(Registration registered, std::move(decision));
  if (registered.tokens) {
    return answer(201, protocol::RegisterAnswer{false, registered.user.email, std::move(registered.tokens), proof});
  }
  // After the commit, so that the mail queue never sees a user that might still be rolled back.
  TW_CHECK(sendTokenMail(s, *lease, registered.user, store::kPurposeVerify, call.nowMs));
  return answer(201, protocol::RegisterAnswer{true, registered.user.email, std::nullopt, proof});
}

Reply login(Services& s, const Call& call, const protocol::LoginRequest& body) {
  TW_TRY(std::string email, normalizedEmail(body.email));
  LoginKeys keys{email, call.request.peer};
  TW_CHECK(admitLogin(s, keys, call.nowMs));
  if (body.password.empty()) {
    if (auto spent = spendDummyHash(s, ""); !spent) return refusedForLoad(s, keys, spent.error());
    return Unexpected(wrongCredentials());
  }
  std::optional<store::UserRecord> user;
  {
    TW_TRY(auto lease, connection(s));
    TW_TRY(user, checked(s, store::findUserByEmail(*lease, email)));
  }
  if (!user || !user->passwordHash) {
    if (auto spent = spendDummyHash(s, body.password); !spent) return refusedForLoad(s, keys, spent.error());
    return Unexpected(wrongCredentials());
  }
  auto matches = passwordMatches(s, *user->passwordHash, body.password);
  if (!matches) return refusedForLoad(s, keys, matches.error());
  if (!*matches) return Unexpected(wrongCredentials());
  TW_CHECK(forgiveLogin(s, keys));
  // Only someone who knows the password learns that the account is disabled or unverified.
  if (user->disabledAtMs) return Unexpected(accountDisabled());
  if (s.config.verificationRequired && !user->emailVerified) {
    return Unexpected(
        error(403, ErrorCode::EmailNotVerified, "Verify your email — we already sent a confirmation message."));
  }
  TW_TRY(auto lease, connection(s));
  TW_CHECK(applyAdminList(s, *lease, *user));
  TW_TRY(auto tokens, openSession(s, *lease, *user, call));
  return answer(200, tokens);
}

Reply refresh(Services& s, const Call& call, const protocol::RefreshRequest& body) {
  if (body.refreshToken.empty()) {
    TW_CHECK(rateLimit(s, addressKey("refresh", call), s.config.rates.refreshIp, call.nowMs));
    return Unexpected(error(401, ErrorCode::Unauthorized, "A refresh token is required."));
  }
  std::string oldHash = sha256Hex(body.refreshToken);

  TW_TRY(auto lease, connection(s));
  {
    // Counted before the transaction, so that a refusal never follows a rotation whose new
    // tokens the caller would then not receive. This read only names the account; it decides
    // nothing.
    TW_TRY(auto target, checked(s, store::findSessionByRefresh(*lease, oldHash)));
    if (target) {
      TW_CHECK(rateLimit(s, "refresh:acct:" + target->userId, s.config.rates.refreshAccount, call.nowMs));
    } else {
      TW_CHECK(rateLimit(s, addressKey("refresh", call), s.config.rates.refreshIp, call.nowMs));
    }
  }
  using Tokens = Decision<protocol::TokenAnswer>;
  auto decided = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<Tokens> {
    auto invalid = [] { return Tokens(error(401, ErrorCode::Unauthorized, "The session has ended; sign in again.")); };
    std::string access = "at_" + randomToken(32);
    std::string next = "rt_" + randomToken(32);
    store::NextTokens tokens{sha256Hex(next), call.nowMs + s.config.refreshTtlMs, sha256Hex(access),
                             call.nowMs + s.config.accessTtlMs};
    auto spent = store::spendRefreshToken(c, oldHash, tokens, call.nowMs, call.nowMs + s.config.refreshGraceMs);
    if (!spent) return Unexpected(spent.error());
    if (!*spent) {
      auto retry = store::spendPreviousRefreshToken(c, oldHash, tokens, call.nowMs);
      if (!retry) return Unexpected(retry.error());
      if (*retry) {
        // The successor is retired like any spent token, so that whoever did receive it (a thief
        // replaying the old token, say) ends the session when presenting it.
        if (auto r = store::retireRefreshToken(c, (*retry)->replacedHash, (*retry)->spent.sessionId, call.nowMs); !r) {
          return Unexpected(r.error());
        }
        spent = std::optional<store::SpentRefresh>((*retry)->spent);
      }
    }
    if (!*spent) {
      // A token that was already exchanged: someone holds a copy. End the session for both.
      auto retired = store::findRetiredRefreshSession(c, oldHash);
      if (!retired) return Unexpected(retired.error());
      if (*retired) {
        auto revoked = store::revokeSession(c, **retired, call.nowMs, "refresh_token_reused");
        if (!revoked) return Unexpected(revoked.error());
        if (*revoked) s.log.line("security: reused refresh token; session " + **retired + " revoked");
      }
      return invalid();
    }
    auto user = store::findUserById(c, (*spent)->userId);
    if (!user) return Unexpected(user.error());
    if (!*user || (*user)->disabledAtMs) return invalid();
    if (auto r = store::retireRefreshToken(c, oldHash, (*spent)->sessionId, call.nowMs); !r) {
      return Unexpected(r.error());
    }
    if (auto r = store::noteUserSeen(c, (*user)->id, call.nowMs); !r) return Unexpected(r.error());
    return Tokens(protocol::TokenAnswer{access, next, s.config.accessTtlMs, userAnswer(**user)});
  });
  TW_TRY(auto decision, checked(s, std::move(decided)));
  TW_TRY(auto answerTokens, std::move(decision));
  return answer(200, answerTokens);
}

Reply logout(Services& s, const Call& call, const Session* session, const protocol::LogoutRequest& body) {
  TW_TRY(auto lease, connection(s));
  if (body.refreshToken && !body.refreshToken->empty()) {
    TW_TRY(auto target, checked(s, store::findSessionByRefresh(*lease, sha256Hex(*body.refreshToken))));
    if (target) TW_CHECK(checked(s, store::revokeSession(*lease, target->sessionId, call.nowMs, "logout")));
  }
  if (session) TW_CHECK(checked(s, store::revokeSession(*lease, session->sessionId, call.nowMs, "logout")));
  return noContent();
}

Reply verifyEmail(Services& s, const Call& call, const protocol::VerifyEmailRequest& body) {
  if (body.token.empty()) return Unexpected(error(400, ErrorCode::TokenInvalid, "The verification link is invalid."));
  if (body.password) TW_CHECK(acceptablePassword(*body.password));
  TW_CHECK(rateLimit(s, addressKey("token", call), s.config.rates.tokenIp, call.nowMs));
  std::string hash = sha256Hex(body.token);
  const LinkTexts texts{"This verification link is invalid or was already used.",
                        "This verification link has expired. Request a new one."};
  // Whoever holds the link reads the mailbox, so the password they give here is the account's
  // from now on, whether or not it is the one stored: a stored password may have been chosen by
  // anyone who typed the address at registration. Without one, the stored password stays only
  // for the client that registered it, which shows the registration's proof; anyone else who
  // follows the link is signed in without a password and sets one.
  std::optional<std::string> passwordHash;
  if (body.password) {
    TW_CHECK(refuseBadLink(s, hash, store::kPurposeVerify, call.nowMs, texts));
    TW_TRY(passwordHash, hashPassword(s, *body.password));
  }
  TW_TRY(auto lease, connection(s));
  using Tokens = Decision<protocol::TokenAnswer>;
  auto decided = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<Tokens> {
    auto found = store::findEmailToken(c, hash, store::kPurposeVerify);
    if (!found) return Unexpected(found.error());
    if (auto problem = linkProblem(*found, call.nowMs, texts)) return Tokens(*problem);
    auto user = store::findUserById(c, (*found)->userId);
    if (!user) return Unexpected(user.error());
    if (!*user) return Tokens(error(400, ErrorCode::TokenInvalid, "This verification link is invalid."));
    if ((*user)->disabledAtMs) return Tokens(accountDisabled());
    auto used = store::useEmailToken(c, hash, call.nowMs);
    if (!used) return Unexpected(used.error());
    if (!*used) return Tokens(error(400, ErrorCode::TokenInvalid, "This verification link was already used."));
    if (auto r = store::setEmailVerified(c, (*user)->id); !r) return Unexpected(r.error());
    (*user)->emailVerified = true;
    if (passwordHash) {
      if (auto r = store::setPasswordHash(c, (*user)->id, *passwordHash); !r) return Unexpected(r.error());
      (*user)->passwordHash = passwordHash;
    } else if ((*user)->passwordHash) {
      auto proofHash = store::findRegistrationProof(c, (*user)->id);
      if (!proofHash) return Unexpected(proofHash.error());
      const bool registrant = body.proof && *proofHash && constantTimeEqual(sha256Hex(*body.proof), **proofHash);
      if (!registrant) {
        if (auto r = store::clearPasswordHash(c, (*user)->id); !r) return Unexpected(r.error());
        (*user)->passwordHash.reset();
      }
    }
    if (auto r = store::setRegistrationProof(c, (*user)->id, std::nullopt); !r) return Unexpected(r.error());
    // Proving the address makes this the only session: none opened before the proof stays.
    auto revoked = store::revokeUserSessions(c, (*user)->id, call.nowMs, "email_verified", std::nullopt);
    if (!revoked) return Unexpected(revoked.error());
    if (auto admin = applyAdminList(s, c, **user); !admin) return Tokens(admin.error());
    auto tokens = startSession(s, c, **user, call);
    if (!tokens) return Unexpected(tokens.error());
    return Tokens(std::move(*tokens));
  });
  TW_TRY(auto decision, checked(s, std::move(decided)));
  TW_TRY(auto tokens, std::move(decision));
  return answer(200, tokens);
}

Reply resendVerification(Services& s, const Call& call, const protocol::EmailRequest& body) {
  TW_TRY(std::string email, normalizedEmail(body.email));
  TW_CHECK(rateLimit(s, addressKey("resend", call), s.config.rates.resendIp, call.nowMs));
  TW_CHECK(rateLimit(s, "resend:acct:" + email, s.config.rates.resendAccount, call.nowMs));
  // The same empty answer, at once, whether or not the address is known or already verified.
  sendTokenMailLater(s, email, store::kPurposeVerify, call.nowMs,
                     [](const store::UserRecord& u) { return !u.emailVerified && !u.disabledAtMs; });
  return noContent();
}

Reply forgotPassword(Services& s, const Call& call, const protocol::EmailRequest& body) {
  TW_TRY(std::string email, normalizedEmail(body.email));
  TW_CHECK(rateLimit(s, addressKey("forgot", call), s.config.rates.forgotIp, call.nowMs));
  TW_CHECK(rateLimit(s, "forgot:acct:" + email, s.config.rates.forgotAccount, call.nowMs));
  sendTokenMailLater(s, email, store::kPurposeReset, call.nowMs,
                     [](const store::UserRecord& u) { return !u.disabledAtMs.has_value(); });
  return noContent();
}

Reply resetPassword(Services& s, const Call& call, const protocol::ResetPasswordRequest& body) {
  constexpr const char* kBadLink = "This reset link is invalid or has expired. Request a new one.";
  const LinkTexts texts{kBadLink, kBadLink};
  auto badLink = [&] { return error(400, ErrorCode::TokenInvalid, kBadLink); };
  if (body.token.empty()) return Unexpected(badLink());
  TW_CHECK(acceptablePassword(body.password));
  TW_CHECK(rateLimit(s, addressKey("token", call), s.config.rates.tokenIp, call.nowMs));
  std::string hash = sha256Hex(body.token);
  TW_CHECK(refuseBadLink(s, hash, store::kPurposeReset, call.nowMs, texts));
  TW_TRY(std::string passwordHash, hashPassword(s, body.password));
  TW_TRY(auto lease, connection(s));
  using Done = Decision<void>;
  auto decided = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<Done> {
    auto found = store::findEmailToken(c, hash, store::kPurposeReset);
    if (!found) return Unexpected(found.error());
    if (auto problem = linkProblem(*found, call.nowMs, texts)) return Done(*problem);
    auto user = store::findUserById(c, (*found)->userId);
    if (!user) return Unexpected(user.error());
    if (!*user) return Done(badLink());
    if ((*user)->disabledAtMs) return Done(accountDisabled());
    auto used = store::useEmailToken(c, hash, call.nowMs);
    if (!used) return Unexpected(used.error());
    if (!*used) return Done(badLink());
    const std::string& uid = (*user)->id;
    if (auto r = store::setPasswordHash(c, uid, passwordHash); !r) return Unexpected(r.error());
    // Whoever reads the mailbox owns the address; and a reset exists to lock others out.
    if (auto r = store::setEmailVerified(c, uid); !r) return Unexpected(r.error());
    if (auto r = store::useAllEmailTokens(c, uid, store::kPurposeReset, call.nowMs); !r) return Unexpected(r.error());
    auto revoked = store::revokeUserSessions(c, uid, call.nowMs, "password_reset", std::nullopt);
    if (!revoked) return Unexpected(revoked.error());
    return Done(Ok{});
  });
  TW_TRY(auto decision, checked(s, std::move(decided)));
  TW_CHECK(std::move(decision));
  return noContent();
}

}  // namespace tw::server::api
