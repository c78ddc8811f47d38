#pragma once
#include <memory>
#include <string>
#include <vector>

#include "server/src/api/routes.h"
#include "server/src/api/services.h"
#include "server/src/api/static_site.h"
#include "server/src/http/content_coding.h"

namespace tw::server::api {

// Every route of the API with its policy; `config` gives the body limits.
std::vector<Route> apiRoutes(const AppConfig& config);

// The HTTP API: routes every request below /api to its handler after applying the route's
// policy (media type, authentication, body), everything else to the web root when one is
// configured, and turns handler errors into {code, message} answers.
class App {
 public:
  // Throws std::logic_error when a route's handler does not fit its policy.
  App(AppConfig config, db::Database& database, mail::Mailer& mailer, auth::PasswordHasher& hasher, Logger& log,
      Clock clock);

  http::Response handle(http::Request& request);
  // The server's question once a request's head has arrived: how large a body it may send, or the
  // answer it gets at once (a caller who is not signed in, on a route that takes large bodies).
  http::Admission admit(const http::Request& head, std::size_t contentLength);
  // Removes records past their retention; the server calls it now and then.
  void maintain();

  const AppConfig& config() const { return config_; }

 private:
  struct CompiledRoute {
    Route route;
    std::vector<std::string> pattern;  // decoded segments below the root
  };
  struct Match {
    const CompiledRoute* route = nullptr;
    bool pathKnown = false;
    std::string allow;
    std::vector<std::string> params;
  };

  Match match(std::string_view method, const std::vector<std::string>& segments) const;
  // The answer before compression: the body inflated, then the API, the web root or the link page.
  http::Response route(http::Request& request, std::int64_t nowMs);
  http::Response handleApi(http::Request& request, std::int64_t nowMs);
  // The caller as the route's policy wants it: none, perhaps one, or one (else the refusal).
  Result<std::optional<Session>, ApiError> caller(const Route& route, const http::Request& request, std::int64_t nowMs);

  AppConfig config_;
  auth::RateLimiter limiter_;
  DatabaseProbe probe_;
  LedgerAnswers ledgerAnswers_;
  SessionCache sessions_;
  Services services_;
  std::vector<CompiledRoute> routes_;
  std::unique_ptr<StaticSite> site_;
  http::GzipCache siteGzip_;
};

}  // namespace tw::server::api
