#include "api/session_tokens.h"

#include "lib/core/percent_encoding.h"

#include <algorithm>

#include "core/crypto.h"
#include "core/text.h"
#include "http/url.h"
#include "store/store.h"

namespace tw::api {
namespace {

std::string header_text(const http::Request& r, std::string_view name, std::size_t max_chars) {
  auto v = r.header(name);
  if (!v) return std::string();
  return truncate_utf8(sanitize_utf8(header_value_text(trim(*v)), false), max_chars);
}

}  // namespace

json user_json(const store::UserRecord& user) {
  return json{{"uid", user.id},
              {"email", user.email},
              {"isAdmin", user.is_admin},
              {"emailVerified", user.email_verified},
              {"hasPassword", user.password_hash.has_value()}};
}

Result<json, ApiError> open_session(Services& s, db::Connection& conn, const store::UserRecord& user, const Ctx& ctx) {
  std::string access = "at_" + random_token(32);
  std::string refresh = "rt_" + random_token(32);
  store::NewSession session;
  session.id = "s_" + random_token(15);
  session.user_id = user.id;
  session.refresh_hash = sha256_hex(refresh);
  session.refresh_expires_at_ms = ctx.now_ms + s.config.refresh_ttl_ms;
  session.access_hash = sha256_hex(access);
  session.access_expires_at_ms = ctx.now_ms + s.config.access_ttl_ms;
  session.client_kind = header_text(ctx.request, "x-client", 16);
  if (session.client_kind.empty()) session.client_kind = "unknown";
  session.platform = to_lower_ascii(header_text(ctx.request, "x-device-platform", 32));
  session.device_label = header_text(ctx.request, "x-device-label", 120);
  session.ip = ctx.request.peer;
  session.now_ms = ctx.now_ms;
  TW_CHECK(checked(s, store::insert_session(conn, session)));
  TW_CHECK(checked(s, store::note_user_seen(conn, user.id, ctx.now_ms)));
  return json{{"accessToken", access},
              {"refreshToken", refresh},
              {"expiresInMs", s.config.access_ttl_ms},
              {"user", user_json(user)}};
}

Result<void, ApiError> apply_admin_list(Services& s, db::Connection& conn, store::UserRecord& user) {
  const auto& admins = s.config.admin_emails;
  if (user.is_admin || std::find(admins.begin(), admins.end(), user.email) == admins.end()) return Ok{};
  TW_CHECK(checked(s, store::set_admin(conn, user.id, true)));
  user.is_admin = true;
  return Ok{};
}

Result<void, ApiError> send_token_mail(Services& s, db::Connection& conn, const store::UserRecord& user,
                                     const char* purpose, std::int64_t now_ms) {
  bool verify = std::string_view(purpose) == kPurposeVerify;
  std::string token = random_token(32);
  std::int64_t ttl = verify ? s.config.verify_ttl_ms : s.config.reset_ttl_ms;
  TW_CHECK(checked(s, store::insert_email_token(conn, sha256_hex(token), user.id, purpose, now_ms, now_ms + ttl)));
  mail::MailMessage m;
  m.user_id = user.id;
  m.to = user.email;
  m.kind = purpose;
  m.link = s.config.public_url + (verify ? "/verify-email?token=" : "/reset-password?token=") +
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

}  // namespace tw::api
