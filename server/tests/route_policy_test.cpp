// Every route of the table is held to the policy it declares: who may call it, how large its body
// may be, and what a body it cannot read gets. Driven from the table itself, so a new route is
// covered the day it is declared.

#include <algorithm>

#include "lib/protocol/endpoints.h"
#include "server/src/api/app.h"
#include "server/tests/support/store_test.h"

namespace tw::server::testing {
namespace {

using api::Auth;

// The path of a route below /api, with a sample value for each parameter.
std::string target(const api::Route& route) {
  std::string path = "/api" + std::string(route.path);
  for (std::size_t at; (at = path.find("/:")) != std::string::npos;) {
    std::size_t end = path.find('/', at + 1);
    path.replace(at + 1, (end == std::string::npos ? path.size() : end) - at - 1, "s_unknown");
  }
  return path;
}

std::string described(const api::Route& route) { return std::string(route.method) + " " + target(route); }

bool readsABody(const api::Route& route) { return route.endpoint.read != &api::detail::ignoreBody; }

// A ledger's body limit as small as the other routes' here: the test client sends a whole body
// before it reads the answer, and a server that answers 413 stops reading after a megabyte, so a
// body over hundreds of megabytes would end in a reset rather than the answer.
void withSmallLedgerLimit(api::AppConfig& config) { config.maxLedgerBody = 512 * 1024; }

const std::vector<api::Route>& routes() {
  static const auto kTable = [] {
    api::AppConfig config;
    withSmallLedgerLimit(config);
    return api::apiRoutes(config);
  }();
  return kTable;
}

TEST(RoutePolicy, HandlersFitTheAuthenticationOfTheirRoute) {
  using api::SessionUse;
  static_assert(api::fits(SessionUse::Required, Auth::User) && api::fits(SessionUse::Required, Auth::Admin));
  static_assert(!api::fits(SessionUse::Required, Auth::None) && !api::fits(SessionUse::Required, Auth::Optional));
  static_assert(api::fits(SessionUse::Optional, Auth::Optional) && !api::fits(SessionUse::Optional, Auth::User));
  for (const auto& route : routes()) EXPECT_TRUE(api::fits(route.endpoint.session, route.auth)) << described(route);
  // There is at least one route of each kind, so the tests below check something.
  for (Auth auth : {Auth::None, Auth::Optional, Auth::User, Auth::Admin}) {
    EXPECT_TRUE(std::any_of(routes().begin(), routes().end(), [&](const auto& r) { return r.auth == auth; }));
  }
}

using RoutePolicyOnStore = StoreTest;
TW_STORE_TEST_SUITE(RoutePolicyOnStore);

TEST_P(RoutePolicyOnStore, SignedInRoutesAnswer401WithoutAValidToken) {
  auto c = client();
  for (const auto& route : routes()) {
    if (route.auth != Auth::User && route.auth != Auth::Admin) continue;
    for (const char* authorization : {"", "Bearer", "Bearer nope", "Basic YTpi"}) {
      Headers h{{"Content-Type", "application/json"}};
      if (*authorization) h.emplace_back("Authorization", authorization);
      auto r = c.request(std::string(route.method), target(route), "{}", h);
      EXPECT_EQ(r.status, 401) << described(route) << " with '" << authorization << "'";
      EXPECT_EQ(r.code(), "UNAUTHORIZED") << described(route);
    }
  }
}

TEST_P(RoutePolicyOnStore, AdministratorRoutesAnswer403ToOtherUsers) {
  start([](api::AppConfig& c) { c.adminEmails = {"boss@example.com"}; });
  SignedIn staff = registerVerified(server(), "staff@example.com");
  SignedIn boss = registerVerified(server(), "boss@example.com");
  auto c = client();
  for (const auto& route : routes()) {
    if (route.auth != Auth::Admin) continue;
    auto r = c.request(std::string(route.method), target(route), "", staff.bearer());
    EXPECT_EQ(r.status, 403) << described(route);
    EXPECT_EQ(r.code(), "FORBIDDEN") << described(route);
  }
  auto health = c.get("/api" + std::string(protocol::endpoints::adminHealth.path), boss.bearer());
  ASSERT_EQ(health.status, 200) << health.body;
  EXPECT_EQ(health.json()["store"], GetParam() == StoreKind::Sqlite ? "sqlite" : "postgres");
  EXPECT_EQ(health.json()["mailDelivers"], false);
}

bool signedInOnly(const api::Route& route) { return route.auth == Auth::User || route.auth == Auth::Admin; }

std::string adminOf(std::size_t routeIndex) { return "admin" + std::to_string(routeIndex) + "@example.com"; }

// Administrators, so that every route takes their token; one per route, as some routes end the
// session or the account they are called with.
void withAdministrators(api::AppConfig& config) {
  withSmallLedgerLimit(config);
  config.rates.registerIp.limit = 1000;
  for (std::size_t i = 0; i < routes().size(); ++i) config.adminEmails.push_back(adminOf(i));
}

TEST_P(RoutePolicyOnStore, BodiesOverTheRouteLimitAreRefusedBeforeTheyAreRead) {
  start(withAdministrators);
  auto c = client();
  for (std::size_t i = 0; i < routes().size(); ++i) {
    const api::Route& route = routes()[i];
    std::string body = "{\"pad\":\"" + std::string(route.maxBody, 'x') + "\"}";
    // Without a session, a route for signed-in users takes no more than a small body: that
    // caller learns to sign in, and nobody is waited for with a body it may not send.
    auto anonymous = c.request(std::string(route.method), target(route), body, {{"Content-Type", "application/json"}});
    EXPECT_EQ(anonymous.status, signedInOnly(route) ? 401 : 413) << described(route);
    EXPECT_EQ(anonymous.code(), signedInOnly(route) ? "UNAUTHORIZED" : "PAYLOAD_TOO_LARGE") << described(route);
    if (!signedInOnly(route)) continue;
    Headers h = registerVerified(server(), adminOf(i)).bearer();
    h.emplace_back("Content-Type", "application/json");
    auto r = c.request(std::string(route.method), target(route), body, h);
    EXPECT_EQ(r.status, 413) << described(route);
    EXPECT_EQ(r.code(), "PAYLOAD_TOO_LARGE") << described(route);
  }
  EXPECT_EQ(c.get("/api/health").status, 200);
}

TEST_P(RoutePolicyOnStore, ABodyOfExactlyTheLimitIsReadAndOneByteMoreIsNot) {
  start(withAdministrators);
  auto c = client();
  for (std::size_t i = 0; i < routes().size(); ++i) {
    const api::Route& route = routes()[i];
    Headers h{{"Content-Type", "application/json"}};
    if (signedInOnly(route)) h.emplace_back(registerVerified(server(), adminOf(i)).bearer().front());
    // JSON allows trailing white space, so padding keeps the body well-formed at any length.
    std::string atLimit = "{}" + std::string(route.maxBody - 2, ' ');
    // Over the limit first: the handler never runs, and cannot end the session it was called with.
    auto refused = c.request(std::string(route.method), target(route), atLimit + " ", h);
    EXPECT_EQ(refused.status, 413) << described(route);
    auto read = c.request(std::string(route.method), target(route), atLimit, h);
    EXPECT_NE(read.status, 413) << described(route);
    EXPECT_NE(read.status, 0) << described(route);
  }
}

TEST_P(RoutePolicyOnStore, BracketsInsideStringsDoNotCountAsNesting) {
  const std::string deep(100, '[');
  struct Case {
    std::string body;
    const char* code;
  };
  const Case cases[] = {
      // An escaped quote does not end the string, so the brackets after it are text.
      {R"({"email":"\")" + deep + R"(","password":"x"})", "INVALID_EMAIL"},
      // An escaped backslash before them does not either.
      {R"({"email":"\\)" + deep + R"(","password":"x"})", "INVALID_EMAIL"},
      // The same brackets as structure are nesting, and too deep.
      {R"({"email":"a@example.com","password":"x","n":)" + deep + std::string(100, ']') + "}", "BAD_REQUEST"},
  };
  auto c = client();
  for (const auto& [body, code] : cases) {
    auto r = c.request("POST", "/api/auth/login", body, {{"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.code(), code) << body;
  }
}

TEST_P(RoutePolicyOnStore, BodiesARouteCannotReadAnswer400WithTheProtocolCode) {
  start([](api::AppConfig& c) { c.adminEmails = {"boss@example.com"}; });
  SignedIn boss = registerVerified(server(), "boss@example.com");
  auto c = client();
  int checked = 0;
  for (const auto& route : routes()) {
    if (!readsABody(route)) continue;
    for (const char* body : {"[1]", "{\"a\":", "\"text\""}) {
      Headers h = boss.bearer();
      h.emplace_back("Content-Type", "application/json");
      auto r = c.request(std::string(route.method), target(route), body, h);
      EXPECT_EQ(r.status, 400) << described(route) << " " << body;
      EXPECT_EQ(r.code(), "BAD_REQUEST") << described(route) << " " << body;
      EXPECT_FALSE(r.json()["message"].get<std::string>().empty());
    }
    ++checked;
  }
  EXPECT_GT(checked, 10);
  // The session survived every refused call.
  EXPECT_EQ(c.get("/api/auth/password-status", boss.bearer()).status, 200);
}

}  // namespace
}  // namespace tw::server::testing
