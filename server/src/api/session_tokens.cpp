/*
 * Builds what signs a user in and what sends one-time e-mail links. startSession stores a session
 * that holds only SHA-256 hashes of two fresh random tokens and returns the plain tokens.
 * openSession is the same call passed through checked(). issueTokenMail stores the hash of a
 * one-time token and writes the mail around its link. sendTokenMail queues that mail at once,
 * while sendTokenMailLater hands the lookup, the token and the mail to a callback given to the
 * mailer, which works from a copied TokenMailSettings.
 */
#include "server/src/api/session_tokens.h"

#include <algorithm>

#include "lib/protocol/email_links.h"
#include "server/src/core/crypto.h"
#include "server/src/core/text.h"
#include "server/src/store/email_tokens.h"
#include "server/src/store/sessions.h"

namespace tw::server::api {

std::string headerText(const http::Request& request, std::string_view name, std::size_t maxChars) {
  auto v = request.headers.get(name);
  if (!v) return std::string();
  // Trimming comes first so surrounding spaces do not count against maxChars, and truncation comes
  // last, after sanitizing, so the cut is made on valid UTF-8.
  return truncateUtf8(sanitizeUtf8(headerValueText(trimAscii(*v)), false), maxChars);
}

protocol::User userAnswer(const store::UserRecord& user) {
  // The last field carries only whether a password hash exists, never the hash itself.
  return protocol::User{user.id, user.email, user.isAdmin, user.emailVerified, user.passwordHash.has_value()};
}

db::DbResult<protocol::TokenAnswer> startSession(Services& s, db::Connection& conn, const store::UserRecord& user,
                                                 const Call& call) {
  // Only sha256Hex of each token is stored (refreshHash, accessHash), and the plain strings go
  // back only in the answer, so the stored row does not hold the tokens themselves.
  std::string access = "at_" + randomToken(32);
  std::string refresh = "rt_" + randomToken(32);
  store::NewSession session;
  session.id = "s_" + randomToken(15);
  session.userId = user.id;
  session.refreshHash = sha256Hex(refresh);
  session.refreshExpiresAtMs = call.nowMs + s.config.refreshTtlMs;
  session.accessHash = sha256Hex(access);
  // Both expiries count from the same call.nowMs, and the answer reports accessTtlMs so the client
  // learns the access token's lifetime.
  session.accessExpiresAtMs = call.nowMs + s.config.accessTtlMs;
  session.clientKind = headerText(call.request, "x-client", 16);
  // A missing x-client header, or one that cleans to nothing, is stored as "unknown", so
  // clientKind is never empty.
  if (session.clientKind.empty()) session.clientKind = "unknown";
  session.platform = toLowerAscii(headerText(call.request, "x-device-platform", 32));
  session.deviceLabel = headerText(call.request, "x-device-label", protocol::kMaxDeviceLabelChars);
  session.ip = call.request.peer;
  session.nowMs = call.nowMs;
  // Either failure returns before the answer is built, so no token is handed out for a session
  // whose writes did not all succeed.
  if (auto r = store::insertSession(conn, session); !r) return Unexpected(r.error());
  if (auto r = store::noteUserSeen(conn, user.id, call.nowMs); !r) return Unexpected(r.error());
  return protocol::TokenAnswer{access, refresh, s.config.accessTtlMs, userAnswer(user)};
}

Result<protocol::TokenAnswer, ApiError> openSession(Services& s, db::Connection& conn, const store::UserRecord& user,
                                                    const Call& call) {
  // Same result as startSession, with its DbResult passed through checked(s, ...).
  return checked(s, startSession(s, conn, user, call));
}

Result<void, ApiError> applyAdminList(Services& s, db::Connection& conn, store::UserRecord& user) {
  const auto& admins = s.config.adminEmails;
  // Only an address its owner has proved: otherwise whoever registers it first would get the rights.
  if (user.isAdmin || !user.emailVerified || std::find(admins.begin(), admins.end(), user.email) == admins.end())
    return Ok{};
  // Reached only for a verified, listed user who is not yet an administrator, so later sign-ins do
  // not write again; the store is written before the in-memory flag is set.
  TW_CHECK(checked(s, store::setAdmin(conn, user.id, true)));
  user.isAdmin = true;
  return Ok{};
}

TokenMailSettings tokenMailSettings(const AppConfig& config) {
  // Copied by value so that a deferred mail keeps no reference to the configuration.
  return TokenMailSettings{config.publicUrl, config.verifyTtlMs, config.resetTtlMs};
}

db::DbResult<mail::MailMessage> issueTokenMail(db::Connection& conn, const TokenMailSettings& settings,
                                               const store::UserRecord& user, const char* purpose, std::int64_t nowMs) {
  // Any purpose other than kPurposeVerify is handled as a password reset, both for the time to
  // live and for the link kind and wording.
  bool verify = std::string_view(purpose) == store::kPurposeVerify;
  std::string token = randomToken(32);
  std::int64_t ttl = verify ? settings.verifyTtlMs : settings.resetTtlMs;
  // Only the token's hash is stored, expiring at nowMs + ttl; the plain token appears only in the
  // link.
  if (auto r = store::insertEmailToken(conn, sha256Hex(token), user.id, purpose, nowMs, nowMs + ttl); !r) {
    return Unexpected(r.error());
  }
  mail::MailMessage m;
  m.userId = user.id;
  m.to = user.email;
  m.kind = purpose;
  const auto kind = verify ? protocol::EmailLinkKind::VerifyEmail : protocol::EmailLinkKind::ResetPassword;
  // The token is URL-safe Base64, so the link needs no escaping.
  m.link = settings.publicUrl + protocol::emailLinkPath(kind, token);
  // Shared middle of both texts, ending mid-sentence: each branch finishes it with the name of the
  // screen where the link can be pasted.
  const std::string desktop =
      "\n\nIf the page that opens offers it, choose \"Open in Tallywise\" on the computer where the app is "
      "installed. You can also paste the link into the app's ";
  if (verify) {
    m.subject = "Confirm your e-mail for Tallywise";
    m.text = "Welcome to Tallywise.\n\nOpen this link to confirm your e-mail address and finish signing up:\n\n" +
             m.link + desktop +
             "e-mail verification screen.\n"
             "The link is valid for 48 hours. If you did not sign up, ignore this message.\n";
  } else {
    m.subject = "Reset your Tallywise password";
    m.text =
        "Someone asked to reset the password of your Tallywise account.\n\nOpen this link to choose a new "
        "password:\n\n" +
        m.link + desktop +
        "password reset screen.\n"
        "The link is valid for one hour and works once. If you did not ask for this, ignore this message; "
        "your password stays as it is.\n";
  }
  return m;
}

Result<void, ApiError> sendTokenMail(Services& s, db::Connection& conn, const store::UserRecord& user,
                                     const char* purpose, std::int64_t nowMs) {
  // The mail is queued only after the token row was written; a database failure returns first.
  TW_TRY(mail::MailMessage m, checked(s, issueTokenMail(conn, tokenMailSettings(s.config), user, purpose, nowMs)));
  s.mailer.send(std::move(m));
  return Ok{};
}

void sendTokenMailLater(Services& s, const std::string& email, const char* purpose, std::int64_t nowMs,
                        bool (*wanted)(const store::UserRecord&)) {
  // database and log are captured by reference, and the rest (settings, email, purpose, nowMs,
  // wanted) by value, so the callback reads nothing of the request.
  s.mailer.prepare([&database = s.database, &log = s.log, settings = tokenMailSettings(s.config), email, purpose, nowMs,
                    wanted]() -> std::optional<mail::MailMessage> {
    // Failures are only logged and yield no mail, since by then no request is waiting for an
    // answer.
    auto fail = [&](const db::DbError& e) {
      log.line("error: mail for " + std::string(purpose) + ": database: " + e.message);
      return std::nullopt;
    };
    auto lease = database.acquire();
    if (!lease) return fail(lease.error());
    auto user = store::findUserByEmail(**lease, email);
    if (!user) return fail(user.error());
    // No user for the address, or one that `wanted` rejects, also yields no mail, and the caller
    // has already answered the same way in every case.
    if (!*user || !wanted(**user)) return std::nullopt;
    auto m = issueTokenMail(**lease, settings, **user, purpose, nowMs);
    if (!m) return fail(m.error());
    return std::move(*m);
  });
}

}  // namespace tw::server::api
