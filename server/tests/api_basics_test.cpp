// Conventions every endpoint shares, and what bad input gets: always a clear 4xx with
// {code, message}, and the server keeps serving.

#include "server/tests/support/store_test.h"

namespace tw::server::testing {
namespace {

using Api = StoreTest;
TW_STORE_TEST_SUITE(Api);

// An empty header value stands for an absent header, so health sends no
// access-control-allow-origin.
TEST_P(Api, HealthAnswersOkWithoutAuthentication) {
  auto r = client().get("/api/health");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.json()["ok"], true);
  EXPECT_EQ(r.header("cache-control"), "no-store");
  EXPECT_EQ(r.header("access-control-allow-origin"), "");
}

TEST_P(Api, UnknownRoutesAndWrongMethodsGetJsonErrors) {
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* code;
  };
  // A trailing slash is not trimmed, and "/api" alone is no route. A known path with the wrong
  // method gives 405, distinct from the 404 of an unknown path. A malformed percent escape is
  // refused with 400 before any route lookup.
  const Case cases[] = {
      {"GET", "/api/nope", 404, "NOT_FOUND"},
      {"GET", "/api", 404, "NOT_FOUND"},
      {"GET", "/api/health/", 404, "NOT_FOUND"},
      {"POST", "/api/health", 405, "METHOD_NOT_ALLOWED"},
      {"GET", "/api/auth/login", 405, "METHOD_NOT_ALLOWED"},
      {"PATCH", "/api/me/preferences", 405, "METHOD_NOT_ALLOWED"},
      {"GET", "/api/auth/sessions/%zz", 400, "BAD_REQUEST"},
      {"GET", "/elsewhere", 404, "NOT_FOUND"},
  };
  auto c = client();
  for (const auto& k : cases) {
    auto r = c.request(k.method, k.path, "", {{"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, k.status) << k.method << " " << k.path;
    EXPECT_EQ(r.code(), k.code) << k.method << " " << k.path;
    EXPECT_FALSE(r.json()["message"].get<std::string>().empty());
  }
  // The allow header lists the route's methods, and HEAD appears wherever GET does.
  auto r = c.request("POST", "/api/me/preferences");
  EXPECT_EQ(r.header("allow"), "GET, HEAD, PUT");
}

TEST_P(Api, HeadAnswersAsGetWithoutTheBody) {
  SignedIn user = registerVerified(server(), "head@example.com");
  auto c = client();
  struct Case {
    const char* path;
    Headers headers;
    int status;
  };
  const Case cases[] = {
      {"/api/health", {}, 200},
      {"/api/me/preferences", user.bearer(), 200},
      {"/api/me/preferences", {}, 401},  // the route's authentication holds for HEAD too
  };
  // HEAD must match GET in status and content-length, but with an empty body. This includes the
  // 401 case.
  for (const auto& k : cases) {
    auto get = c.request("GET", k.path, "", k.headers);
    auto head = c.request("HEAD", k.path, "", k.headers);
    EXPECT_EQ(head.status, k.status) << k.path;
    EXPECT_EQ(head.status, get.status) << k.path;
    EXPECT_EQ(head.body, "") << k.path;
    EXPECT_EQ(head.header("content-length"), get.header("content-length")) << k.path;
  }
  // HEAD is answered only where GET is; a POST-only route gives 405.
  EXPECT_EQ(c.request("HEAD", "/api/auth/login").status, 405);
}

TEST_P(Api, MalformedBodiesAreRefusedPerEndpoint) {
  struct Case {
    const char* path;
    std::string body;
    int status;
    const char* code;
  };
  // The cases cover broken JSON, a non-object, null, and 5000 levels of nesting. Then come fields
  // of the wrong type, missing fields, and an overlong password. For refresh, a non-string token
  // is a 400 while an empty string is a 401. On logout, the same non-string token is a plain
  // BAD_REQUEST.
  const Case cases[] = {
      {"/api/auth/login", "{\"email\":", 400, "BAD_REQUEST"},
      {"/api/auth/login", "[1,2]", 400, "BAD_REQUEST"},
      {"/api/auth/login", "null", 400, "BAD_REQUEST"},
      {"/api/auth/login", std::string(5000, '[') + std::string(5000, ']'), 400, "BAD_REQUEST"},
      {"/api/auth/login", "{\"email\":42,\"password\":\"x\"}", 400, "INVALID_EMAIL"},
      {"/api/auth/login", "{\"password\":\"12345678\"}", 400, "INVALID_EMAIL"},
      // A body its route cannot read is a 400 with the code of the field that was wrong.
      {"/api/auth/login", "{\"email\":\"a@b.co\",\"password\":[]}", 400, "INVALID_CREDENTIALS"},
      {"/api/auth/login", "{\"email\":\"a@b.co\"}", 400, "INVALID_CREDENTIALS"},
      {"/api/auth/login", "{\"email\":\"a@b.co\",\"password\":\"" + std::string(1025, 'p') + "\"}", 400,
       "INVALID_CREDENTIALS"},
      {"/api/auth/register", "{\"email\":\"a@b.co\"}", 400, "INVALID_PASSWORD"},
      {"/api/auth/register", "{\"email\":\"a@b.co\",\"password\":12345678}", 400, "INVALID_PASSWORD"},
      {"/api/auth/register", "{\"email\":\"not-an-email\",\"password\":\"12345678\"}", 400, "INVALID_EMAIL"},
      {"/api/auth/register", "{\"email\":\"a@b.co\",\"password\":\"1234567\"}", 400, "INVALID_PASSWORD"},
      {"/api/auth/verify-email", "{}", 400, "TOKEN_INVALID"},
      {"/api/auth/verify-email", "{\"token\":{}}", 400, "TOKEN_INVALID"},
      {"/api/auth/reset-password", "{\"password\":\"12345678\"}", 400, "TOKEN_INVALID"},
      {"/api/auth/forgot-password", "{\"email\":true}", 400, "INVALID_EMAIL"},
      {"/api/auth/resend-verification", "{}", 400, "INVALID_EMAIL"},
      {"/api/auth/refresh", "{\"refreshToken\":7}", 400, "UNAUTHORIZED"},
      {"/api/auth/refresh", "{\"refreshToken\":\"\"}", 401, "UNAUTHORIZED"},
      {"/api/auth/logout", "{\"refreshToken\":7}", 400, "BAD_REQUEST"},
      {"/api/auth/change-password", "{}", 401, "UNAUTHORIZED"},  // authentication comes first
      {"/api/client/logs", "{\"entries\":{}}", 400, "BAD_REQUEST"},
  };
  auto c = client();
  for (const auto& k : cases) {
    auto r = c.request("POST", k.path, k.body, {{"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, k.status) << k.path << " " << k.body.substr(0, 60);
    EXPECT_EQ(r.code(), k.code) << k.path << " " << k.body.substr(0, 60);
  }
  // After every refused body, the server must still answer a normal request.
  EXPECT_EQ(c.get("/api/health").status, 200);
}

TEST_P(Api, OversizedBodiesAndForeignMediaTypesAreRefused) {
  auto c = client();
  // The email of 20 × 1024 characters makes the body too large, so the reply is 413 rather than a
  // field error.
  std::string big = "{\"email\":\"" + std::string(20 * 1024, 'a') + "\"}";
  auto r = c.request("POST", "/api/auth/login", big, {{"Content-Type", "application/json"}});
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.code(), "PAYLOAD_TOO_LARGE");
  // A form-encoded body is refused by media type, with 415, whatever its content.
  auto form = c.request("POST", "/api/auth/login", "email=a&password=b",
                        {{"Content-Type", "application/x-www-form-urlencoded"}});
  EXPECT_EQ(form.status, 415);
  EXPECT_EQ(form.code(), "UNSUPPORTED_MEDIA_TYPE");
  EXPECT_EQ(c.get("/api/health").status, 200);
}

TEST_P(Api, GarbageOnTheWireGetsA4xxAndTheServerLivesOn) {
  auto c = client();
  struct Case {
    std::string bytes;
    const char* status;
  };
  // The status to expect differs by fault: conflicting Content-Length headers give 400, a chunked
  // body gives 411, and an unknown HTTP version gives 505. 40000 bytes without a line end give
  // 431.
  const Case cases[] = {
      {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), "400"},  // a TLS hello
      {"GET / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello", "400"},
      {"POST /api/auth/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "411"},
      {"GET /api/health HTTP/9.9\r\n\r\n", "505"},
      {std::string(40000, 'A'), "431"},
  };
  for (const auto& k : cases) {
    std::string out = c.rawExchange(k.bytes);
    EXPECT_EQ(out.substr(0, 12), std::string("HTTP/1.1 ") + k.status) << k.bytes.substr(0, 20);
    // Even replies to raw garbage carry a JSON body with a code field.
    EXPECT_NE(out.find("\"code\":"), std::string::npos) << out;
  }
  // A client that sends half a request and stalls is cut off with 408.
  std::string slow = c.rawExchange("GET /api/health HTTP/1.1\r\nHost:", 4000);
  EXPECT_EQ(slow.substr(0, 12), "HTTP/1.1 408");
  EXPECT_EQ(c.get("/api/health").status, 200);
}

TEST_P(Api, KeepAlivePipeliningAndExpectContinue) {
  auto c = client();
  // The two requests arrive in one write. The 200 must come first and the 404 after it on the same
  // connection, and Connection: close on the second ends the exchange.
  std::string two =
      "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\nGET /api/nope HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  std::string out = c.rawExchange(two);
  EXPECT_EQ(out.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_NE(out.find("HTTP/1.1 404"), std::string::npos);

  // The headers announce a 20-byte body that is never sent. The server must send 100 Continue
  // before reading any of it.
  std::string expect = c.rawExchange(
      "POST /api/auth/forgot-password HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Content-Length: 20\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n",
      1000);
  EXPECT_EQ(expect.rfind("HTTP/1.1 100 Continue", 0), 0u) << expect;

  // After the raw exchanges, twenty ordinary requests in a row must still succeed.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(c.get("/api/health").status, 200);
}

TEST_P(Api, ProtectedEndpointsNeedAValidBearerToken) {
  const std::pair<const char*, const char*> routes[] = {
      {"GET", "/api/auth/sessions"},         {"DELETE", "/api/auth/sessions"},
      {"DELETE", "/api/auth/sessions/s_1"},  {"GET", "/api/auth/password-status"},
      {"POST", "/api/auth/change-password"}, {"GET", "/api/auth/providers/status"},
      {"POST", "/api/auth/apple/link"},      {"POST", "/api/auth/apple/unlink"},
      {"DELETE", "/api/auth/account"},       {"GET", "/api/me/preferences"},
      {"PUT", "/api/me/preferences"},
  };
  auto c = client();
  // The four cases are no header, a bare scheme, an unknown token, and a non-Bearer scheme. Each
  // method and path pair must give 401 with code UNAUTHORIZED.
  for (const auto& auth : {"", "Bearer", "Bearer nope", "Basic YTpi"}) {
    for (const auto& [method, path] : routes) {
      Headers h;
      if (*auth) h.emplace_back("Authorization", auth);
      auto r = c.request(method, path, "", h);
      EXPECT_EQ(r.status, 401) << method << " " << path << " with '" << auth << "'";
      EXPECT_EQ(r.code(), "UNAUTHORIZED");
    }
  }
}

}  // namespace
}  // namespace tw::server::testing
