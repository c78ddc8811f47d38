#include "server/src/api/app.h"

#include <arpa/inet.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "lib/protocol/endpoints.h"
#include "server/src/api/handlers.h"
#include "server/src/api/link_page.h"
#include "server/src/core/text.h"
#include "server/src/http/content_coding.h"
#include "server/src/http/url.h"
#include "server/src/store/client_logs.h"
#include "server/src/store/login_failures.h"
#include "server/src/store/sessions.h"

namespace tw::server::api {
namespace e = protocol::endpoints;
using protocol::kApiRoot;

std::vector<Route> apiRoutes(const AppConfig& config) {
  const std::size_t small = config.maxAuthBody;
  return {
      serve<e::health, health>(small),

      serve<e::authRegister, registerAccount>(small),
      serve<e::authLogin, login>(small),
      serve<e::authRefresh, refresh>(small),
      serve<e::authLogout, logout>(small),
      serve<e::authVerifyEmail, verifyEmail>(small),
      serve<e::authResendVerification, resendVerification>(small),
      serve<e::authForgotPassword, forgotPassword>(small),
      serve<e::authResetPassword, resetPassword>(small),
      serve<e::authApple, appleSignIn>(small),
      serve<e::authGoogle, googleSignIn>(small),

      serve<e::authDeleteAccount, deleteAccount>(small),
      serve<e::authPasswordStatus, passwordStatus>(small),
      serve<e::authChangePassword, changePassword>(small),
      serve<e::authProvidersStatus, providersStatus>(small),
      serve<e::authAppleLink, appleLink>(small),
      serve<e::authAppleUnlink, appleUnlink>(small),
      serve<e::authListSessions, listSessions>(small),
      serve<e::authRevokeOtherSessions, revokeOtherSessions>(small),
      serve<e::authRevokeSession, revokeSession>(small),

      serve<e::getPreferences, getPreferences>(small),
      serve<e::putPreferences, putPreferences>(config.maxPreferencesBody),

      serve<e::getLedger, getLedger>(small),
      serve<e::putLedger, putLedger>(config.maxLedgerBody),
      serve<e::importLedger, importLedger>(config.maxLedgerBody),
      serve<e::clearLedgerAccountsTransactions, clearLedgerAccountsTransactions>(small),

      serve<e::clientLogs, postClientLogs>(config.maxClientLogBody),

      serve<e::adminHealth, adminHealth>(small),
  };
}

namespace {

// The IPv4 or IPv6 address `text` spells, in its canonical form.
std::optional<std::string> ipAddressText(std::string_view text) {
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  std::string z(text);
  char out[INET6_ADDRSTRLEN] = {};
  in6_addr v6{};
  in_addr v4{};
  if (inet_pton(AF_INET, z.c_str(), &v4) == 1 && inet_ntop(AF_INET, &v4, out, sizeof out)) return std::string(out);
  if (inet_pton(AF_INET6, z.c_str(), &v6) == 1 && inet_ntop(AF_INET6, &v6, out, sizeof out)) return std::string(out);
  return std::nullopt;
}

bool isApiPath(std::string_view path) {
  return path == kApiRoot || (path.starts_with(kApiRoot) && path.substr(kApiRoot.size()).starts_with('/'));
}

void addApiHeaders(http::Response& r) {
  r.headers.set("Cache-Control", "no-store");
  r.headers.set("X-Content-Type-Options", "nosniff");
}

// A body sent compressed is inflated before anything looks at it, with the route's limit on what
// it inflates to: the connection could only hold the compressed size to it.
Result<void, ApiError> inflateBody(http::Request& request, std::size_t limit) {
  auto coding = request.headers.get("content-encoding");
  if (!coding) return Ok{};
  int layers = 0;
  std::string_view list = *coding;
  while (!list.empty()) {
    auto comma = list.find(',');
    std::string name = toLowerAscii(trimAscii(list.substr(0, comma)));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (name.empty() || name == "identity") continue;
    if ((name != "gzip" && name != "x-gzip") || ++layers > 1) {
      return Unexpected(error(415, ErrorCode::UnsupportedMediaType,
                              "This Content-Encoding is not supported: send the body gzip-compressed or as it is."));
    }
  }
  if (layers == 0 || request.body.empty()) return Ok{};
  std::string plain;
  auto inflated = http::gunzip(request.body, limit, plain);
  if (!inflated) {
    if (inflated.error() == http::InflateError::TooLarge) {
      return Unexpected(
          error(413, ErrorCode::PayloadTooLarge,
                "The request body inflates to more than the limit of " + std::to_string(limit) + " bytes."));
    }
    return Unexpected(error(400, ErrorCode::BadRequest, "The request body is not a valid gzip stream."));
  }
  request.body = std::move(plain);
  return Ok{};
}

// The writes below /auth end sessions, replace their tokens or change their users (a sign-in
// only adds one): sessions read before them must not be served from the cache after them.
bool mayChangeSessions(const Route& route) {
  return route.method != "GET" && route.path.starts_with("/auth/") && route.path != e::authLogin.path;
}

bool compressible(std::string_view contentType) {
  std::string type = toLowerAscii(trimAscii(contentType.substr(0, contentType.find(';'))));
  return type.starts_with("text/") || type == "application/json" || type == "application/javascript" ||
         type == "application/wasm" || type == "image/svg+xml";
}

// Larger answers leave compressed for clients that accept it; a ledger shrinks several times.
// Answers that are the same for everyone come from `shared` once compressed.
void compressAnswer(const http::Request& request, http::Response& r, http::GzipCache* shared) {
  if (r.body.size() < http::kMinGzipAnswerBytes || r.headers.has("content-encoding")) return;
  auto type = r.headers.get("content-type");
  if (!type || !compressible(*type)) return;
  r.headers.set("Vary", "Accept-Encoding");
  auto accepted = request.headers.get("accept-encoding");
  if (!accepted || !http::acceptsGzip(*accepted)) return;
  std::string packed = shared ? shared->gzip(r.body) : http::gzip(r.body);
  if (packed.empty() || packed.size() >= r.body.size()) return;
  r.body = std::move(packed);
  r.headers.set("Content-Encoding", "gzip");
}

}  // namespace

App::App(AppConfig config, db::Database& database, mail::Mailer& mailer, auth::PasswordHasher& hasher, Logger& log,
         Clock clock)
    : config_(std::move(config)),
      ledgerAnswers_(config_.ledgerAnswerCacheBytes, config_.maxLedgerRequestsPerUser),
      services_{config_, database, mailer, hasher, limiter_, probe_, ledgerAnswers_, sessions_, log, std::move(clock)} {
  for (Route& route : apiRoutes(config_)) {
    if (!fits(route.endpoint.session, route.auth)) {
      throw std::logic_error("the handler of " + std::string(route.method) + " " + std::string(route.path) +
                             " does not fit the route's authentication");
    }
    auto segments = http::decodePathSegments(std::string(kApiRoot) + std::string(route.path));
    if (!segments) throw std::logic_error("malformed route path " + std::string(route.path));
    routes_.push_back(CompiledRoute{route, std::move(*segments)});
  }
  for (const protocol::EndpointInfo& declared : e::kAllInfo) {
    auto served = std::count_if(routes_.begin(), routes_.end(), [&](const CompiledRoute& compiled) {
      return compiled.route.method == declared.method && compiled.route.path == declared.path;
    });
    if (served != 1) {
      throw std::logic_error("the endpoint " + std::string(declared.name) + " is served by " + std::to_string(served) +
                             " routes instead of one");
    }
  }
  if (!config_.webRoot.empty()) site_ = std::make_unique<StaticSite>(config_.webRoot);
}

App::Match App::match(std::string_view method, const std::vector<std::string>& segments) const {
  Match m;
  for (const CompiledRoute& candidate : routes_) {
    if (candidate.pattern.size() != segments.size()) continue;
    std::vector<std::string> params;
    bool fits = true;
    for (std::size_t i = 0; i < segments.size() && fits; ++i) {
      const std::string& part = candidate.pattern[i];
      if (!part.empty() && part.front() == ':') {
        fits = !segments[i].empty();
        params.push_back(segments[i]);
      } else {
        fits = part == segments[i];
      }
    }
    if (!fits) continue;
    m.pathKnown = true;
    // HEAD is GET without the body (the connection layer leaves it out).
    if (candidate.route.method == method || (method == "HEAD" && candidate.route.method == "GET")) {
      m.route = &candidate;
      m.params = std::move(params);
      return m;
    }
    if (!m.allow.empty()) m.allow += ", ";
    m.allow += candidate.route.method;
    if (candidate.route.method == "GET") m.allow += ", HEAD";
  }
  return m;
}

http::Admission App::admit(const http::Request& head, std::size_t contentLength) {
  http::Admission admission;
  if (!isApiPath(head.path)) return admission;  // the web root is read with GET only
  admission.maxBody = config_.maxAuthBody;
  auto segments = http::decodePathSegments(head.path);
  if (!segments) return admission;
  Match m = match(head.method, *segments);
  if (!m.route) return admission;
  const Route& route = m.route->route;
  admission.maxBody = route.maxBody;
  // Only a signed-in caller may make the server wait for, and hold, more than a small body: the
  // token is checked now, before the body, and checked again when the request is served.
  bool signedInOnly = route.auth == Auth::User || route.auth == Auth::Admin;
  if (!signedInOnly || contentLength <= config_.maxAuthBody) return admission;
  if (auto session = caller(route, head, services_.clock()); !session) {
    http::Response refusal = errorResponse(session.error());
    addApiHeaders(refusal);
    admission.refusal = std::move(refusal);
  }
  return admission;
}

http::Response App::handle(http::Request& request) {
  std::int64_t now = services_.clock();
  if (config_.trustProxy) {
    if (auto forwarded = request.headers.get("x-forwarded-for")) {
      std::string_view list = *forwarded;
      auto comma = list.rfind(',');
      std::string_view last = trimAscii(comma == std::string_view::npos ? list : list.substr(comma + 1));
      // Only an address: the value keys rate limits and is stored with sessions, so anything
      // else (a name, bytes that are not UTF-8) leaves the proxy's own address in place.
      if (auto address = ipAddressText(last)) request.peer = *address;
    }
  }
  http::Response r = route(request, now);
  compressAnswer(request, r, isApiPath(request.path) ? nullptr : &siteGzip_);
  return r;
}

http::Response App::route(http::Request& request, std::int64_t nowMs) {
  if (isApiPath(request.path)) {
    http::Response r = handleApi(request, nowMs);
    addApiHeaders(r);
    return r;
  }
  // Outside the API nothing takes a body (the web root is read with GET only).
  if (auto inflated = inflateBody(request, 0); !inflated) {
    http::Response r = errorResponse(inflated.error());
    addApiHeaders(r);
    return r;
  }
  if (site_) return site_->serve(request);
  // Without a front end the e-mail links still lead somewhere: a page that hands them to the app.
  if (auto page = linkPage(request)) return std::move(*page);
  http::Response r = errorResponse(error(404, ErrorCode::NotFound, "Not found. The API lives under /api."));
  addApiHeaders(r);
  return r;
}

Result<std::optional<Session>, ApiError> App::caller(const Route& route, const http::Request& request,
                                                     std::int64_t nowMs) {
  switch (route.auth) {
    case Auth::None:
      return std::optional<Session>();
    case Auth::Optional: {
      // An expired or unknown token only makes the call anonymous.
      if (!request.headers.has("authorization")) return std::optional<Session>();
      auto session = authenticate(services_, request, nowMs);
      if (!session) return std::optional<Session>();
      return std::optional<Session>(std::move(session).value());
    }
    case Auth::User:
    case Auth::Admin: {
      TW_TRY(Session session, authenticate(services_, request, nowMs));
      if (route.auth == Auth::Admin && !session.isAdmin()) {
        return Unexpected(error(403, ErrorCode::Forbidden, "Only administrators may do this."));
      }
      return std::optional<Session>(std::move(session));
    }
  }
  return Unexpected(error(500, ErrorCode::Internal, "Internal error."));
}

http::Response App::handleApi(http::Request& request, std::int64_t nowMs) {
  auto segments = http::decodePathSegments(request.path);
  if (!segments) return errorResponse(error(400, ErrorCode::BadRequest, "Malformed path."));
  Match m = match(request.method, *segments);
  if (!m.route) {
    if (!m.pathKnown) return errorResponse(error(404, ErrorCode::NotFound, "No such endpoint: " + request.path));
    http::Response r = errorResponse(error(405, ErrorCode::MethodNotAllowed, request.method + " is not allowed here."));
    r.headers.set("Allow", m.allow);
    return r;
  }
  const Route& route = m.route->route;
  // The caller is known before a compressed body is inflated: the large limits belong to routes
  // for signed-in users, and nobody else may make the server inflate that much.
  auto session = caller(route, request, nowMs);
  if (!session) return errorResponse(session.error());
  if (auto inflated = inflateBody(request, route.maxBody); !inflated) return errorResponse(inflated.error());
  // JSON only: a browser cannot send it cross-site without a preflight this server never
  // grants, which keeps other sites from posting forms to the API.
  if (!trimAscii(request.body).empty()) {
    auto type = request.headers.get("content-type");
    std::string media = type ? toLowerAscii(trimAscii(type->substr(0, type->find(';')))) : "";
    if (media != "application/json") {
      return errorResponse(error(415, ErrorCode::UnsupportedMediaType, "Send the body as application/json."));
    }
  }
  Call call{request, std::move(m.params), nowMs};
  Reply reply = route.endpoint.run(services_, call, session->has_value() ? &**session : nullptr);
  if (mayChangeSessions(route)) services_.sessions.clear();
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
  const auth::LoginThrottle& login = config_.rates.login;
  if (auto r = store::pruneLoginFailures(**lease, now - std::max(login.windowMs, login.accountWindowMs)); !r) {
    services_.log.line("maintenance: " + r.error().message);
  }
}

}  // namespace tw::server::api
