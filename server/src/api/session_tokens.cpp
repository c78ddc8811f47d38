#include "server/src/api/session_tokens.h"

#include "lib/core/percent_encoding.h"

#include <algorithm>

#include "server/src/core/crypto.h"
#include "server/src/core/text.h"
#include "server/src/http/url.h"
#include "server/src/store/store.h"

namespace tw::server::api {
namespace {

std::string headerText(const http::Request& r, std::string_view name, std::size_t maxChars) {
  auto v = r.headers.get(name);
  if (!v) return std::string();
  return truncateUtf8(sanitizeUtf8(headerValueText(trimAscii(*v)), false), maxChars);
}

}  // namespace

json userJson(const store::UserRecord& user) {
  return json{{"uid", user.id},
              {"email", user.email},
              {"isAdmin", user.isAdmin},
              {"emailVerified", user.emailVerified},
              {"hasPassword", user.passwordHash.has_value()}};
}

Result<json, ApiError> openSession(Services& s, db::Connection& conn, const store::UserRecord& user, const Ctx& ctx) {
  std::string access = "at_" + randomToken(32);
  std::string refresh = "rt_" + randomToken(32);
  store::NewSession session;
  session.id = "s_" + randomToken(15);
  session.userId = user.id;
  session.refreshHash = sha256Hex(refresh);
  session.refreshExpiresAtMs = ctx.nowMs + s.config.refreshTtlMs;
  session.accessHash = sha256Hex(access);
  session.accessExpiresAtMs = ctx.nowMs + s.config.accessTtlMs;
  session.clientKind = headerText(ctx.request, "x-client", 16);
  if (session.clientKind.empty()) session.clientKind = "unknown";
  session.platform = toLowerAscii(headerText(ctx.request, "x-device-platform", 32));
  session.deviceLabel = headerText(ctx.request, "x-device-label", 120);
  session.ip = ctx.request.peer;
  session.nowMs = ctx.nowMs;
  TW_CHECK(checked(s, store::insertSession(conn, session)));
  TW_CHECK(checked(s, store::noteUserSeen(conn, user.id, ctx.nowMs)));
  return json{{"accessToken", access},
              {"refreshToken", refresh},
              {"expiresInMs", s.config.accessTtlMs},
              {"user", userJson(user)}};
}

Result<void, ApiError> applyAdminList(Services& s, db::Connection& conn, store::UserRecord& user) {
  const auto& admins = s.config.adminEmails;
  if (user.isAdmin || std::find(admins.begin(), admins.end(), user.email) == admins.end()) return Ok{};
  TW_CHECK(checked(s, store::setAdmin(conn, user.id, true)));
  user.isAdmin = true;
  return Ok{};
}

Result<void, ApiError> sendTokenMail(Services& s, db::Connection& conn, const store::UserRecord& user,
                                     const char* purpose, std::int64_t nowMs) {
  bool verify = std::string_view(purpose) == kPurposeVerify;
  std::string token = randomToken(32);
  std::int64_t ttl = verify ? s.config.verifyTtlMs : s.config.resetTtlMs;
  TW_CHECK(checked(s, store::insertEmailToken(conn, sha256Hex(token), user.id, purpose, nowMs, nowMs + ttl)));
  mail::MailMessage m;
  m.userId = user.id;
  m.to = user.email;
  m.kind = purpose;
  m.link = s.config.publicUrl + (verify ? "/verify-email?token=" : "/reset-password?token=") +
           percentEncode(token);
  if (verify) {
    m.subject = "Confirm your e-mail for Tallywise";
    m.text = "Welcome to Tallywise.\n\nOpen this link to confirm your e-mail address and finish signing up:\n\n" +
             m.link +
             "\n\nIn the desktop app you can also paste the link on the e-mail verification screen.\n"
             "The link is valid for 48 hours. If you did not sign up, ignore this message.\n";
  } else {
    m.subject = "Reset your Tallywise password";
    m.text = "Someone asked to reset the password of your Tallywise account.\n\nOpen this link to choose a new "
             "password:\n\n" +
             m.link +
             "\n\nIn the desktop app you can also paste the link on the password reset screen.\n"
             "The link is valid for one hour and works once. If you did not ask for this, ignore this message; "
             "your password stays as it is.\n";
  }
  s.mailer.send(std::move(m));
  return Ok{};
}

}  // namespace tw::server::api
