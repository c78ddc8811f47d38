#include "server/src/api/app.h"

#include "server/src/api/handlers.h"
#include "server/src/core/text.h"
#include "server/src/http/url.h"
#include "server/src/store/store.h"

namespace tw::server::api {
namespace {

bool isApiPath(std::string_view path) { return path == "/api" || path.rfind("/api/", 0) == 0; }

void addApiHeaders(http::Response& r) {
  r.headers.set("Cache-Control", "no-store");
  r.headers.set("X-Content-Type-Options", "nosniff");
}

}  // namespace

App::App(AppConfig config, db::Database& database, mail::Mailer& mailer, auth::PasswordHasher& hasher, Logger& log,
         Clock clock)
    : config_(std::move(config)),
      services_{config_, database, mailer, hasher, limiter_, log, std::move(clock)} {
  const std::size_t small = config_.maxAuthBody;
  add("GET", "/api/health", small, health);

  add("POST", "/api/auth/register", small, registerAccount);
  add("POST", "/api/auth/login", small, login);
  add("POST", "/api/auth/refresh", small, refresh);
  add("POST", "/api/auth/logout", small, logout);
  add("POST", "/api/auth/verify-email", small, verifyEmail);
  add("POST", "/api/auth/resend-verification", small, resendVerification);
  add("POST", "/api/auth/forgot-password", small, forgotPassword);
  add("POST", "/api/auth/reset-password", small, resetPassword);
  add("POST", "/api/auth/apple", small, appleSignIn);
  add("POST", "/api/auth/google", small, googleSignIn);

  add("DELETE", "/api/auth/account", small, deleteAccount);
  add("GET", "/api/auth/password-status", small, passwordStatus);
  add("POST", "/api/auth/change-password", small, changePassword);
  add("GET", "/api/auth/providers/status", small, providersStatus);
  add("POST", "/api/auth/apple/link", small, appleLink);
  add("POST", "/api/auth/apple/unlink", small, appleUnlink);
  add("GET", "/api/auth/sessions", small, listSessions);
  add("DELETE", "/api/auth/sessions", small, revokeOtherSessions);
  add("DELETE", "/api/auth/sessions/:sid", small, revokeSession);

  add("GET", "/api/me/preferences", small, getPreferences);
  add("PUT", "/api/me/preferences", config_.maxPreferencesBody, putPreferences);

  add("POST", "/api/client/logs", config_.maxClientLogBody, postClientLogs);

  if (!config_.webRoot.empty()) site_ = std::make_unique<StaticSite>(config_.webRoot);
}

void App::add(std::string method, std::string_view pattern, std::size_t maxBody, HandlerFn handler) {
  auto segments = http::decodePathSegments(pattern);
  routes_.push_back(Route{std::move(method), segments.value_or(std::vector<std::string>{}), maxBody, handler});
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
    m.pathKnown = true;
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

std::size_t App::bodyLimit(std::string_view method, std::string_view path) const {
  if (!isApiPath(path)) return 0;  // the web root is read with GET only
  auto segments = http::decodePathSegments(path);
  if (!segments) return config_.maxAuthBody;
  Match m = match(method, *segments);
  return m.route ? m.route->maxBody : config_.maxAuthBody;
}

http::Response App::handle(http::Request& request) {
  std::int64_t now = services_.clock();
  if (config_.trustProxy) {
    if (auto forwarded = request.headers.get("x-forwarded-for")) {
      std::string_view list = *forwarded;
      auto comma = list.rfind(',');
      std::string_view last = trimAscii(comma == std::string_view::npos ? list : list.substr(comma + 1));
      if (!last.empty() && last.size() <= 64) request.peer = std::string(last);
    }
  }
  if (isApiPath(request.path)) {
    http::Response r = handleApi(request, now);
    addApiHeaders(r);
    return r;
  }
  if (site_) return site_->serve(request);
  http::Response r = errorResponse(error(404, code::notFound, "Not found. The API lives under /api."));
  addApiHeaders(r);
  return r;
}

http::Response App::handleApi(http::Request& request, std::int64_t nowMs) {
  auto segments = http::decodePathSegments(request.path);
  if (!segments) return errorResponse(error(400, code::badRequest, "Malformed path."));
  Match m = match(request.method, *segments);
  if (!m.route) {
    if (!m.pathKnown) return errorResponse(error(404, code::notFound, "No such endpoint: " + request.path));
    http::Response r =
        errorResponse(error(405, code::methodNotAllowed, request.method + " is not allowed here."));
    r.headers.set("Allow", m.allow);
    return r;
  }
  // JSON only: a browser cannot send it cross-site without a preflight this server never
  // grants, which keeps other sites from posting forms to the API.
  if (!trimAscii(request.body).empty()) {
    auto type = request.headers.get("content-type");
    std::string media = type ? toLowerAscii(trimAscii(std::string_view(*type).substr(0, type->find(';')))) : "";
    if (media != "application/json") {
      return errorResponse(error(415, code::unsupportedMediaType, "Send the body as application/json."));
    }
  }
  Ctx ctx{request, std::move(m.params), nowMs};
  Reply reply = m.route->handler(services_, ctx);
  if (!reply) return errorResponse(reply.error());
  return std::move(reply).value();
}

void App::maintain() {
  std::int64_t now = services_.clock();
  auto lease = services_.database.acquire();
  if (!lease) return;
  if (auto r = store::pruneClientLogs(**lease, now - config_.clientLogRetentionMs); !r) {
    services_.log.line("maintenance: " + r.error().message);
  }
  if (auto r = store::pruneSessions(**lease, now - 30LL * 24 * 3600'000); !r) {
    services_.log.line("maintenance: " + r.error().message);
  }
}

}  // namespace tw::server::api
