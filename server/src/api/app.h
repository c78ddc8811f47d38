#pragma once
#include <memory>
#include <string>
#include <vector>

#include "server/src/api/services.h"
#include "server/src/api/static_site.h"

namespace tw::server::api {

// The HTTP API: routes every request below /api to its handler, everything else to the web
// root when one is configured, and turns handler errors into {code, message} answers.
class App {
 public:
  App(AppConfig config, db::Database& database, mail::Mailer& mailer, auth::PasswordHasher& hasher, Logger& log,
      Clock clock);

  http::Response handle(http::Request& request);
  std::size_t bodyLimit(std::string_view method, std::string_view path) const;
  // Removes records past their retention; the server calls it now and then.
  void maintain();

  const AppConfig& config() const { return config_; }

 private:
  using HandlerFn = Reply (*)(Services&, Ctx&);
  struct Route {
    std::string method;
    std::vector<std::string> pattern;  // segments; ":name" matches any one segment
    std::size_t maxBody;
    HandlerFn handler;
  };
  struct Match {
    const Route* route = nullptr;
    bool pathKnown = false;
    std::string allow;
    std::vector<std::string> params;
  };

  void add(std::string method, std::string_view pattern, std::size_t maxBody, HandlerFn handler);
  Match match(std::string_view method, const std::vector<std::string>& segments) const;
  http::Response handleApi(http::Request& request, std::int64_t nowMs);

  AppConfig config_;
  auth::RateLimiter limiter_;
  Services services_;
  std::vector<Route> routes_;
  std::unique_ptr<StaticSite> site_;
};

}  // namespace tw::server::api
