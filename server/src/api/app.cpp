#include "api/app.h"

#include "api/handlers.h"
#include "core/text.h"
#include "http/url.h"
#include "store/store.h"

namespace tw::api {
namespace {

bool is_api_path(std::string_view path) { return path == "/api" || path.rfind("/api/", 0) == 0; }

void add_api_headers(http::Response& r) {
  r.set_header("Cache-Control", "no-store");
  r.set_header("X-Content-Type-Options", "nosniff");
}

}  // namespace

App::App(AppConfig config, db::Database& database, mail::Mailer& mailer, auth::PasswordHasher& hasher, Logger& log,
         Clock clock)
    : config_(std::move(config)),
      services_{config_, database, mailer, hasher, limiter_, log, std::move(clock)} {
  const std::size_t small = config_.max_auth_body;
  add("GET", "/api/health", small, health);

  add("POST", "/api/auth/register", small, register_account);
  add("POST", "/api/auth/login", small, login);
  add("POST", "/api/auth/refresh", small, refresh);
  add("POST", "/api/auth/logout", small, logout);
  add("POST", "/api/auth/verify-email", small, verify_email);
  add("POST", "/api/auth/resend-verification", small, resend_verification);
  add("POST", "/api/auth/forgot-password", small, forgot_password);
  add("POST", "/api/auth/reset-password", small, reset_password);
  add("POST", "/api/auth/apple", small, apple_sign_in);
  add("POST", "/api/auth/google", small, google_sign_in);

  add("DELETE", "/api/auth/account", small, delete_account);
  add("GET", "/api/auth/password-status", small, password_status);
  add("POST", "/api/auth/change-password", small, change_password);
  add("GET", "/api/auth/providers/status", small, providers_status);
  add("POST", "/api/auth/apple/link", small, apple_link);
  add("POST", "/api/auth/apple/unlink", small, apple_unlink);
  add("GET", "/api/auth/sessions", small, list_sessions);
  add("DELETE", "/api/auth/sessions", small, revoke_other_sessions);
  add("DELETE", "/api/auth/sessions/:sid", small, revoke_session);

  add("GET", "/api/me/preferences", small, get_preferences);
  add("PUT", "/api/me/preferences", config_.max_preferences_body, put_preferences);

  add("POST", "/api/client/logs", config_.max_client_log_body, post_client_logs);

  if (!config_.web_root.empty()) site_ = std::make_unique<StaticSite>(config_.web_root);
}

void App::add(std::string method, std::string_view pattern, std::size_t max_body, HandlerFn handler) {
  auto segments = http::decode_path_segments(pattern);
  routes_.push_back(Route{std::move(method), segments.value_or(std::vector<std::string>{}), max_body, handler});
}

App::Match App::match(std::string_view method, const std::vector<std::string>& segments) const {
  Match m;
  for (const Route& route : routes_) {
    if (route.pattern.size() != segments.size()) continue;
    std::vector<std::string> params;
    bool fits = true;
    for (std::size_t i = 0; i < segments.size() && fits; ++i) {
      const std::string& p = route.pattern[i];
      if (!p.empty() && p.front() == ':') {
        fits = !segments[i].empty();
        params.push_back(segments[i]);
      } else {
        fits = p == segments[i];
      }
    }
    if (!fits) continue;
    m.path_known = true;
    if (route.method == method) {
      m.route = &route;
      m.params = std::move(params);
      return m;
    }
    if (!m.allow.empty()) m.allow += ", ";
    m.allow += route.method;
  }
  return m;
}

std::size_t App::body_limit(std::string_view method, std::string_view path) const {
  if (!is_api_path(path)) return 0;  // the web root is read with GET only
  auto segments = http::decode_path_segments(path);
  if (!segments) return config_.max_auth_body;
  Match m = match(method, *segments);
  return m.route ? m.route->max_body : config_.max_auth_body;
}

http::Response App::handle(http::Request& request) {
  std::int64_t now = services_.clock();
  if (config_.trust_proxy) {
    if (auto forwarded = request.header("x-forwarded-for")) {
      std::string_view list = *forwarded;
      auto comma = list.rfind(',');
      std::string_view last = trim(comma == std::string_view::npos ? list : list.substr(comma + 1));
      if (!last.empty() && last.size() <= 64) request.peer = std::string(last);
    }
  }
  if (is_api_path(request.path)) {
    http::Response r = handle_api(request, now);
    add_api_headers(r);
    return r;
  }
  if (site_) return site_->serve(request);
  http::Response r = error_response(error(404, code::not_found, "Not found. The API lives under /api."));
  add_api_headers(r);
  return r;
}

http::Response App::handle_api(http::Request& request, std::int64_t now_ms) {
  auto segments = http::decode_path_segments(request.path);
  if (!segments) return error_response(error(400, code::bad_request, "Malformed path."));
  Match m = match(request.method, *segments);
  if (!m.route) {
    if (!m.path_known) return error_response(error(404, code::not_found, "No such endpoint: " + request.path));
    http::Response r =
        error_response(error(405, code::method_not_allowed, request.method + " is not allowed here."));
    r.set_header("Allow", m.allow);
    return r;
  }
  // JSON only: a browser cannot send it cross-site without a preflight this server never
  // grants, which keeps other sites from posting forms to the API.
  if (!trim(request.body).empty()) {
    auto type = request.header("content-type");
    std::string media = type ? to_lower_ascii(trim(std::string_view(*type).substr(0, type->find(';')))) : "";
    if (media != "application/json") {
      return error_response(error(415, code::unsupported_media_type, "Send the body as application/json."));
    }
  }
  Ctx ctx{request, std::move(m.params), now_ms};
  Reply reply = m.route->handler(services_, ctx);
  if (!reply) return error_response(reply.error());
  return std::move(reply).value();
}

void App::maintain() {
  std::int64_t now = services_.clock();
  auto lease = services_.database.acquire();
  if (!lease) return;
  if (auto r = store::prune_client_logs(**lease, now - config_.client_log_retention_ms); !r) {
    services_.log.line("maintenance: " + r.error().message);
  }
  if (auto r = store::prune_sessions(**lease, now - 30LL * 24 * 3600'000); !r) {
    services_.log.line("maintenance: " + r.error().message);
  }
}

}  // namespace tw::api
