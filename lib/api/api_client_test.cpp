// The API client against the platform's scripted network, in virtual time.
#include "lib/api/api_client.h"

#include <gtest/gtest.h>

#include <functional>

#include "lib/api/device_info.h"
#include "lib/api/reachability_ping.h"
#include "lib/platform/fake_platform.h"

namespace tw::api {
namespace {

// The fallback and its twin are the candidates after the primary. When every base is tried, the
// requests go to the primary, then the twin, then the fallback.
constexpr const char* kPrimary = "https://api.tallywise.test/api";
constexpr const char* kFallback = "https://203.0.113.7/api";
constexpr const char* kTwin = "https://203.0.113.7.sslip.io/api";

using Answer = FakePlatform::FakeAnswer;

// An absent header reads as the empty string, so the checks compare with "" where a header must
// not be sent at all (the bearer of an anonymous request).
std::string header(const HttpRequest& r, const std::string& name) {
  return std::string(r.headers.get(name).value_or(""));
}

// rfind from position 0 can match only at the start, so this is a prefix check that never scans
// the rest of the string.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A shared fake platform and a client with a primary and a fallback base. Cases that need a single
// base, a fresh state per row or a special platform build their own pair instead.
class ApiClientTest : public ::testing::Test {
 protected:
  // Runs a task to completion in virtual time and answers its value.
  template <class T>
  T run(Task<T> task, double maxMs = 60000) {
    // Virtual time moves in 100 ms steps until the task ends or maxMs passes, so a finish time is
    // known only to the next step. Checks on exact timing advance the platform themselves. With
    // the default, at most 601 steps (60100 ms) are taken.
    for (double waited = 0; !task.done() && waited <= maxMs; waited += 100) platform.advance(100);
    EXPECT_TRUE(task.done()) << "the task never finished";
    return task.result();
  }
  // The URLs in the order they were sent, so the order of bases can be compared exactly.
  std::vector<std::string> urls() const {
    std::vector<std::string> out;
    for (const auto& r : platform.requests()) out.push_back(r.url);
    return out;
  }

  FakePlatform platform;
  // Only the primary and the fallback are given, yet requests also go to the twin, so it is
  // derived from these bases.
  ApiClient client{platform, makeApiBases(kPrimary, kFallback)};
};

// The two predicates read the message as well as the kind. A 400 that mentions a network error
// counts as network-like. A time-out is always retryable but network-like only with the message
// "Timeout". A parse error saying "Failed to fetch" is both retryable and network-like.
TEST(RequestErrors, RetryableAndLikelyNetwork) {
  struct Case {
    RequestError error;
    bool retryable;
    bool likelyNetwork;
  };
  const Case cases[] = {
      {transportError("Could not connect"), true, true},
      {apiError(500, "INTERNAL", "boom"), false, true},
      {apiError(404, "NOT_FOUND", "missing"), false, false},
      {apiError(400, "X", "network error in upstream"), false, true},
      {{RequestError::Kind::Timeout, 0, {}, "slow"}, true, false},
      {{RequestError::Kind::Timeout, 0, {}, "Timeout"}, true, true},
      {{RequestError::Kind::Parse, 200, {}, "Failed to fetch everything"}, true, true},
      {{RequestError::Kind::Parse, 200, {}, "Unexpected token"}, false, false},
  };
  for (const auto& c : cases) {
    // Names the failing row, since all rows share one loop.
    SCOPED_TRACE(c.error.name() + ": " + c.error.message);
    EXPECT_EQ(isRetryableApiTransportError(c.error), c.retryable);
    EXPECT_EQ(isLikelyNetworkError(c.error), c.likelyNetwork);
  }
}

// Edge is recognised although its user agent also names Chrome and Safari, so the more specific
// browser must be checked first. An unknown agent gets the generic browser label, and an empty one
// only the platform.
TEST(DeviceInfo, LabelFromTheUserAgent) {
  const std::pair<const char*, const char*> cases[] = {
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15",
       "Safari \xC2\xB7 Linux"},
      {"Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 Edg/120.0",
       "Edge \xC2\xB7 Windows"},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/537.36 Chrome/120.0 Safari/537.36",
       "Chrome \xC2\xB7 macOS"},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Firefox/120.0", "Firefox \xC2\xB7 iOS"},
      {"curl/8", "Browser \xC2\xB7 Web"},
      {"", "Web"},
  };
  for (const auto& [ua, label] : cases) EXPECT_EQ(deviceLabel(ua), label) << ua;
}

// The primary never answers, so its first attempt ends at kFirstAttemptTimeoutMs (5000 ms) and the
// twin answers at once. The twin is then remembered and the primary avoided for kPrimaryBackoffMs
// (300000 ms).
TEST_F(ApiClientTest, PrimaryDownTwinUpThenBackOffForFiveMinutes) {
  platform.setNetwork([](const HttpRequest& r) {
    if (startsWith(r.url, kPrimary)) {
      Answer hang;
      hang.hang = true;
      return hang;
    }
    return FakePlatform::json(200, R"({"ok":true})");
  });
  const double start = platform.nowMs();
  auto first = client.apiFetch("/me/preferences", {});
  // One millisecond short of the first attempt's time-out.
  platform.advance(4999);
  EXPECT_FALSE(first.done()) << "the primary gets its whole first attempt";
  platform.advance(1);
  ASSERT_TRUE(first.done());
  ASSERT_TRUE(first.result().ok());
  EXPECT_EQ(platform.nowMs() - start, 5000);
  EXPECT_EQ(urls(), (std::vector<std::string>{std::string(kPrimary) + "/me/preferences",
                                              std::string(kTwin) + "/me/preferences"}));
  EXPECT_EQ(client.apiBaseUrl(), kTwin);
  // Timing out must also cancel the request on the bridge, not just stop waiting for it.
  EXPECT_EQ(platform.openRequests(), 0u) << "the timed-out request was cancelled";

  platform.clearRequests();
  // At about 65000 ms the back-off, which runs until about 305000 ms, still holds.
  platform.advance(60000);
  ASSERT_TRUE(run(client.apiFetch("/me/preferences", {})).ok());
  EXPECT_EQ(urls(), (std::vector<std::string>{std::string(kTwin) + "/me/preferences"})) << "inside the back-off";

  platform.clearRequests();
  // 65000 + the run's last step + 240000 passes 305000, so the back-off has ended.
  platform.advance(240000);
  auto later = client.apiFetch("/me/preferences", {});
  // One millisecond lets the task send its first request, so its base can be seen before the
  // twin's time-out ends it.
  platform.advance(1);
  ASSERT_EQ(platform.requests().size(), 1u);
  EXPECT_EQ(platform.requests().front().url, std::string(kPrimary) + "/me/preferences")
      << "five minutes on, primary first again";
  EXPECT_TRUE(run(std::move(later)).ok());
}

// Every base fails as unreachable: three requests, the last transport error is given back, and the
// listener sees the initial unknown value and then false.
TEST_F(ApiClientTest, AllBasesDownMakesTheApiUnreachable) {
  platform.setNetwork([](const HttpRequest&) { return FakePlatform::unreachable("Could not resolve host"); });
  std::vector<std::optional<bool>> seen;
  auto subscription = client.subscribeApiReachability([&](std::optional<bool> v) { seen.push_back(v); });
  auto result = run(client.apiFetch("/health", {}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, RequestError::Kind::Transport);
  EXPECT_EQ(result.error().message, "Could not resolve host");
  EXPECT_EQ(platform.requests().size(), 3u);
  EXPECT_EQ(seen, (std::vector<std::optional<bool>>{std::nullopt, false}));
}

// A 500 is an answer from the server. No other base is tried, and it proves the API reachable.
TEST_F(ApiClientTest, AServerErrorIsAnAnswerNotATransportFailure) {
  platform.setNetwork(
      [](const HttpRequest&) { return FakePlatform::json(500, R"({"code":"INTERNAL","message":"db down"})"); });
  auto result = run(client.apiFetch("/ledger", {}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), apiError(500, "INTERNAL", "db down"));
  EXPECT_EQ(platform.requests().size(), 1u) << "no fallback for an HTTP answer";
  EXPECT_EQ(client.apiReachable(), true);
}

// A body without "code" gets "UNKNOWN". A non-JSON error body falls back to the status text for
// its message. An empty 200 and a 204 both read as null. Broken JSON on a 200 is a Parse error
// carrying status 200.
TEST_F(ApiClientTest, ErrorBodiesAndEmptyBodies) {
  struct Case {
    Answer answer;
    std::optional<RequestError> error;
    nlohmann::json value;
  };
  Answer notJson = FakePlatform::json(404, "<html>nope</html>");
  Answer noCode = FakePlatform::json(400, R"({"message":"bad amount"})");
  Answer empty200 = FakePlatform::json(200, "");
  Answer noContent = FakePlatform::json(204, "");
  const Case cases[] = {
      {noCode, apiError(400, "UNKNOWN", "bad amount"), nullptr},
      {notJson, apiError(404, "UNKNOWN", "Not Found"), nullptr},
      {empty200, std::nullopt, nullptr},
      {noContent, std::nullopt, nullptr},
      {FakePlatform::json(200, R"({"a":1})"), std::nullopt, nlohmann::json{{"a", 1}}},
      {FakePlatform::json(200, "{broken"),
       RequestError{RequestError::Kind::Parse, 200, {}, "The server's answer is not valid JSON."}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.body);
    FakePlatform p;
    // An empty fallback leaves one base, so a failing row cannot reach another base, and each
    // row's counts are its own.
    ApiClient api(p, makeApiBases(kPrimary, ""));
    p.setNetwork([&](const HttpRequest&) { return c.answer; });
    auto task = api.apiFetch("/x", {});
    // The fake answers without delay, so one millisecond finishes the request.
    p.advance(1);
    ASSERT_TRUE(task.done());
    auto result = task.result();
    if (c.error) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *c.error);
    } else {
      ASSERT_TRUE(result.ok());
      EXPECT_EQ(result.value(), c.value);
    }
    // Every body must be released exactly once, whether it was read, failed to parse, or was not
    // read.
    for (const auto& [body, count] : p.releases()) EXPECT_EQ(count, 1) << "body " << body << " released once";
    if (c.answer.status == 204) {
      EXPECT_EQ(p.bodyReads(), 0u) << "no read for a 204";
    }
  }
}

// A call goes where its endpoint is declared, carries the token only to endpoints for signed-in
// users, and reads its answer as the endpoint's answer type.
TEST_F(ApiClientTest, CallsAreMadeFromTheEndpointsDeclaration) {
  namespace endpoints = protocol::endpoints;
  // Builds the same error that an answer the endpoint does not declare yields, for comparison.
  const auto unexpected = [](std::string message) { return unexpectedAnswer(message); };
  struct Case {
    const char* name;
    std::function<Task<Result<void, RequestError>>(ApiClient&)> call;
    Answer answer;
    std::string method;
    std::string url;
    std::string body;
    bool bearer;
    std::optional<RequestError> error;
  };
  // Drops the value and keeps the error, so calls with different answer types fit the one
  // std::function type of a row.
  const auto ignoreValue = [](auto task) -> Task<Result<void, RequestError>> {
    auto result = co_await task;
    if (!result) co_return result.error();
    co_return Ok{};
  };
  const protocol::EmailRequest email{"ann@example.com"};
  // A complete login answer, for the row where the call must succeed.
  const std::string token = R"({"accessToken":"a","user":{"uid":"u1"}})";
  // The rows that return the call directly (forgot-password, delete-account) have NoBody answers.
  // readAnswer still parses a non-empty body for NoBody, so "{" is a Parse error even though no
  // value is wanted.
  const Case cases[] = {
      {"a JSON body, no token for anyone's endpoint",
       [&](ApiClient& api) { return api.call(endpoints::authForgotPassword, email); }, FakePlatform::json(204, ""),
       "POST", "/auth/forgot-password", R"({"email":"ann@example.com"})", false, std::nullopt},
      {"no body, the token for a signed-in user's endpoint",
       [&](ApiClient& api) { return ignoreValue(api.call(endpoints::getPreferences)); },
       FakePlatform::json(200, R"({"data":{},"updatedAt":null})"), "GET", "/me/preferences", "", true, std::nullopt},
      {"a path parameter, percent-encoded",
       [&](ApiClient& api) {
         CallOptions options;
         // The space must go out percent-encoded in the path segment.
         options.pathParameters = {"s 1"};
         return ignoreValue(api.call(endpoints::authRevokeSession, options));
       },
       FakePlatform::json(200, R"({"revokedCurrent":false})"), "DELETE", "/auth/sessions/s%201", "", true,
       std::nullopt},
      {"an answer that is not the endpoint's",
       [&](ApiClient& api) {
         return ignoreValue(api.call(endpoints::authLogin, protocol::LoginRequest{"a", "b"}));
       },
       FakePlatform::json(200, R"({"user":{"uid":"u1"}})"), "POST", "/auth/login", R"({"email":"a","password":"b"})",
       false, unexpected("\"accessToken\" is missing.")},
      {"an answer that is no JSON", [&](ApiClient& api) { return api.call(endpoints::authDeleteAccount); },
       FakePlatform::json(200, "{"), "DELETE", "/auth/account", "", true,
       RequestError{RequestError::Kind::Parse, 200, {}, "The server's answer is not valid JSON."}},
      {"an error answer",
       [&](ApiClient& api) {
         return ignoreValue(api.call(endpoints::authVerifyEmail, protocol::VerifyEmailRequest{"t"}));
       },
       FakePlatform::json(400, R"({"code":"TOKEN_INVALID","message":"used"})"), "POST", "/auth/verify-email",
       R"({"token":"t"})", false, apiError(400, "TOKEN_INVALID", "used")},
      {"a signed-in answer",
       [&](ApiClient& api) {
         return ignoreValue(api.call(endpoints::authLogin, protocol::LoginRequest{"a", "b"}));
       },
       FakePlatform::json(200, token), "POST", "/auth/login", R"({"email":"a","password":"b"})", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p;
    ApiClient api(p, makeApiBases(kPrimary, ""));
    // A token is set for every row, so a missing bearer shows the endpoint is not declared for
    // signed-in users.
    api.setAccessToken("at-1");
    p.setNetwork([&](const HttpRequest&) { return c.answer; });
    auto task = c.call(api);
    p.advance(1);
    ASSERT_TRUE(task.done());
    // Exactly one request: none of these answers leads to a retry or to another base.
    ASSERT_EQ(p.requests().size(), 1u);
    const HttpRequest& sent = p.requests().front();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.url, std::string(kPrimary) + c.url);
    EXPECT_EQ(sent.body, c.body);
    EXPECT_EQ(header(sent, "Authorization"), c.bearer ? "Bearer at-1" : "");
    auto result = task.result();
    if (c.error) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *c.error);
    } else {
      EXPECT_TRUE(result.ok()) << result.error().message;
    }
  }
}

// The caller's X-Client is replaced by the app's own. Redirects are never followed, and the
// compression hint reaches the bridge.
TEST_F(ApiClientTest, HeadersOfAnAuthenticatedRequest) {
  client.setAccessToken("at-1");
  platform.setNetwork([](const HttpRequest&) { return FakePlatform::json(200, "{}"); });
  FetchOptions options;
  options.method = "PUT";
  // The explicit std::string is needed: a literal would need two user-defined conversions (to
  // std::string, then to RequestBody), and C++ allows only one.
  options.body = std::string(R"({"patch":{}})");
  options.headers = {{"X-Client", "web"}};
  options.compressBody = true;
  ASSERT_TRUE(run(client.apiFetch("/me/preferences", options)).ok());
  const HttpRequest& sent = platform.requests().front();
  EXPECT_EQ(sent.method, "PUT");
  EXPECT_EQ(sent.body, R"({"patch":{}})");
  EXPECT_EQ(header(sent, "Authorization"), "Bearer at-1");
  EXPECT_EQ(header(sent, "X-Client"), "native") << "the client header is the app's, not the caller's";
  EXPECT_EQ(header(sent, "X-Device-Platform"), "web");
  EXPECT_EQ(header(sent, "X-Device-Label"), deviceLabel(platform.userAgent()));
  EXPECT_EQ(header(sent, "Content-Type"), "application/json");
  EXPECT_EQ(sent.maxRedirections, 0);
  EXPECT_TRUE(sent.compressBody);

  platform.clearRequests();
  FetchOptions anonymous;
  anonymous.skipAuth = true;
  // skipAuth drops the bearer although a token is set. compressBody defaults to false.
  ASSERT_TRUE(run(client.apiFetch("/auth/login", anonymous)).ok());
  EXPECT_EQ(header(platform.requests().front(), "Authorization"), "");
  EXPECT_FALSE(platform.requests().front().compressBody);
}

// Both requests get their 401 after 10 ms, while the refresh takes 50 ms, so the second 401
// arrives during the first refresh and must join it. Both retries then carry the new token.
TEST_F(ApiClientTest, ConcurrentUnauthorisedRequestsShareOneRefresh) {
  platform.keychainToken = "rt-1";
  client.setAccessToken("expired");
  int refreshes = 0;
  platform.setNetwork([&](const HttpRequest& r) {
    if (r.url.ends_with("/auth/refresh")) {
      ++refreshes;
      // The refresh sends the stored refresh token in its body and no bearer of the expired
      // session.
      EXPECT_EQ(nlohmann::json::parse(r.body)["refreshToken"], "rt-1");
      EXPECT_EQ(header(r, "Authorization"), "");
      return FakePlatform::json(
          200, R"({"accessToken":"at-2","refreshToken":"rt-2","user":{"uid":"u1","email":"a@b.c"}})", 50);
    }
    if (header(r, "Authorization") == "Bearer at-2") return FakePlatform::json(200, R"({"fine":true})", 10);
    return FakePlatform::json(401, R"({"code":"UNAUTHORIZED","message":"expired"})", 10);
  });
  auto a = client.apiFetch("/ledger", {});
  auto b = client.apiFetch("/me/preferences", {});
  // Advancing time for the first task also drives the second, so b is finished or nearly so when
  // it is run.
  auto ra = run(std::move(a));
  auto rb = run(std::move(b));
  ASSERT_TRUE(ra.ok());
  ASSERT_TRUE(rb.ok());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(client.accessToken(), "at-2");
  EXPECT_EQ(platform.keychainToken, "rt-2") << "the rotated token is stored";
}

// The caller sees its own 401, not the refresh's TOKEN_INVALID. The rejected refresh ends the
// session once and clears both tokens.
TEST_F(ApiClientTest, RejectedRefreshClearsTheSessionAndTheCallerSeesThe401) {
  platform.keychainToken = "rt-old";
  client.setAccessToken("expired");
  int invalidations = 0;
  client.setAuthSessionInvalidateHandler([&] { ++invalidations; });
  platform.setNetwork([](const HttpRequest& r) {
    if (r.url.ends_with("/auth/refresh"))
      return FakePlatform::json(401, R"({"code":"TOKEN_INVALID","message":"reused"})");
    return FakePlatform::json(401, R"({"code":"UNAUTHORIZED","message":"expired"})");
  });
  auto result = run(client.apiFetch("/ledger", {}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), apiError(401, "UNAUTHORIZED", "expired"));
  EXPECT_EQ(invalidations, 1);
  EXPECT_FALSE(client.accessToken().has_value());
  EXPECT_FALSE(platform.keychainToken.has_value());
}

// A 401 on the refresh path itself is not refreshed, or it would loop. Without a stored token
// nothing is sent to refresh.
TEST_F(ApiClientTest, NoRefreshForA401OnTheRefreshPathOrWithoutAToken) {
  platform.setNetwork([](const HttpRequest&) { return FakePlatform::json(401, R"({"code":"UNAUTHORIZED"})"); });
  platform.keychainToken = "rt";
  auto onRefresh = run(client.apiFetch("/auth/refresh", {}));
  EXPECT_EQ(platform.requests().size(), 1u);
  EXPECT_EQ(onRefresh.error().status, 401);

  platform.clearRequests();
  platform.keychainToken.reset();
  auto noToken = run(client.apiFetch("/ledger", {}));
  EXPECT_EQ(platform.requests().size(), 1u) << "without a stored token nothing is sent to refresh";
  EXPECT_EQ(noToken.error().status, 401);
}

// A refresh that cannot reach the server says nothing about the session, so its transport error is
// passed on and the session and token are kept.
TEST_F(ApiClientTest, ATransportFailureDuringRefreshReachesTheCallerUnchanged) {
  platform.keychainToken = "rt";
  int invalidations = 0;
  client.setAuthSessionInvalidateHandler([&] { ++invalidations; });
  platform.setNetwork([](const HttpRequest& r) {
    if (r.url.ends_with("/auth/refresh")) return FakePlatform::unreachable("Connection reset");
    return FakePlatform::json(401, "{}");
  });
  auto result = run(client.apiFetch("/ledger", {}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, RequestError::Kind::Transport);
  EXPECT_EQ(invalidations, 0);
  EXPECT_EQ(platform.keychainToken, "rt");
}

// A locked keyring (or an unlock prompt the user dismissed) answers the read with an error: the
// token is there, only out of reach. The session must outlive that, so that it resumes once the
// keyring is unlocked.
TEST_F(ApiClientTest, AKeychainThatCannotBeReadIsAFailureNotASignOut) {
  platform.keychainToken = "rt";
  platform.keychainFailure = "Cannot get secret of a locked object";
  client.setAccessToken("expired");
  int invalidations = 0;
  client.setAuthSessionInvalidateHandler([&] { ++invalidations; });
  platform.setNetwork([](const HttpRequest&) { return FakePlatform::json(401, R"({"code":"UNAUTHORIZED"})"); });

  // The original 401 leads to a keychain read, which fails, so no refresh request follows.
  auto call = run(client.apiFetch("/ledger", {}));
  ASSERT_FALSE(call.ok());
  EXPECT_EQ(call.error().kind, RequestError::Kind::Keychain);
  EXPECT_EQ(call.error().message, "Cannot get secret of a locked object");
  EXPECT_FALSE(isLikelyNetworkError(call.error()));
  EXPECT_EQ(invalidations, 0) << "the session stays";
  EXPECT_EQ(platform.requests().size(), 1u) << "no refresh is sent without the token";

  // restoreSessionUser keeps a failed read apart from an absent token: the first is an error, the
  // second is a successful "no user".
  auto restored = run(client.restoreSessionUser());
  ASSERT_FALSE(restored.ok()) << "restore sees a failure (keep the cached user), not \"no user\"";
  EXPECT_EQ(restored.error().kind, RequestError::Kind::Keychain);

  platform.keychainFailure.reset();
  platform.keychainToken.reset();
  auto noToken = run(client.restoreSessionUser());
  ASSERT_TRUE(noToken.ok());
  EXPECT_FALSE(noToken.value().has_value()) << "an absent token is still no user";
}

// Cancellation ends the call within a millisecond with "Request cancelled". No other base is
// tried, and the primary stays first among the candidates, so a cancel never counts as
// unreachability.
TEST_F(ApiClientTest, ACancelledCallerStopsAtOnceWithoutMarkingThePrimary) {
  platform.setNetwork([](const HttpRequest&) {
    Answer hang;
    hang.hang = true;
    return hang;
  });
  CancellationSignal signal;
  FetchOptions options;
  options.signal = signal;
  auto task = client.apiFetch("/ledger", options);
  platform.advance(100);
  signal.cancel();
  platform.advance(1);
  ASSERT_TRUE(task.done());
  EXPECT_EQ(task.result().error().message, "Request cancelled");
  EXPECT_EQ(platform.requests().size(), 1u);
  EXPECT_EQ(client.apiBaseCandidates().front(), kPrimary);
}

TEST_F(ApiClientTest, CancellingWhileTheBodyIsReadEndsItWithAnErrorAndReleasesItOnce) {
  // A 4-byte chunk size makes the 64-byte body take 16 reads, so a cancel can land during the
  // read.
  platform.bodyChunkSize = 4;
  platform.setNetwork([](const HttpRequest&) { return FakePlatform::json(200, std::string(64, 'x')); });
  CancellationSignal signal;
  auto response = run(client.fetchApiUrl(std::string(kPrimary) + "/export", HttpRequest{}, signal));
  ASSERT_TRUE(response.ok());
  BridgeResponse body = std::move(response).value();
  // The head has arrived already. Cancelling now must end the body read, not the request that
  // already answered.
  signal.cancel();
  auto text = run(body.text());
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().message, "Request cancelled");
  // Discarding after the failed read must not release a second time.
  body.discard();
  ASSERT_EQ(platform.releases().size(), 1u);
  EXPECT_EQ(platform.releases().begin()->second, 1);
}

// A caller's signal is joined with the attempt's time-out, not put in its place. The primary still
// gives up after 5000 ms and the twin answers.
TEST_F(ApiClientTest, ACallerSignalKeepsTheAttemptTimeOut) {
  platform.setNetwork([](const HttpRequest& r) {
    Answer hang;
    hang.hang = startsWith(r.url, kPrimary);
    return hang.hang ? hang : FakePlatform::json(200, "{}");
  });
  FetchOptions options;
  options.signal = CancellationSignal();
  auto task = client.apiFetch("/ledger", options);
  platform.advance(5000);
  ASSERT_TRUE(task.done()) << "the primary's first attempt still ends after five seconds";
  EXPECT_TRUE(task.result().ok());
  // Each attempt's timer is cleared when the attempt ends.
  EXPECT_EQ(platform.pendingTimers(), 0u) << "no time-out stays armed after its attempt";
}

TEST_F(ApiClientTest, AStalledBodyEndsAtTheTimeOutOrWhenTheCallerCancels) {
  // Headers arrive, then the body never ends.
  struct StallingPlatform : FakePlatform {
    Task<Result<protocol::HttpBodyChunk>> httpRead(const protocol::HttpRequestRef&) override {
      // Each read replaces the pending deferred, so only the latest read can be ended.
      stalled = Deferred<Result<protocol::HttpBodyChunk>>();
      return stalled->task();
    }
    Task<Result<protocol::NoAnswer>> httpCancel(const protocol::HttpRequestRef& request) override {
      auto cancelled = FakePlatform::httpCancel(request);
      // Ends the pending read with a bridge error, as the bridge does when its request is
      // cancelled.
      if (stalled) stalled->resolve(Result<protocol::HttpBodyChunk>(Error{"BRIDGE", "request cancelled"}));
      return cancelled;
    }
    std::optional<Deferred<Result<protocol::HttpBodyChunk>>> stalled;
  };
  for (const bool callerCancels : {true, false}) {
    SCOPED_TRACE(callerCancels ? "caller cancels" : "time-out");
    StallingPlatform stalling;
    ApiClient api(stalling, makeApiBases(kPrimary, ""));
    stalling.setNetwork([](const HttpRequest&) { return FakePlatform::json(200, "{}"); });
    FetchOptions options;
    options.timeoutMs = 3000;
    CancellationSignal caller;
    options.signal = caller;
    auto task = api.apiFetch("/ledger", options);
    stalling.advance(100);
    EXPECT_FALSE(task.done());
    if (callerCancels) caller.cancel();
    // 100 + 2900 reaches the 3000 ms time-out. 100 + 1 is just after the caller's cancel. Both end
    // with the same message and one release.
    stalling.advance(callerCancels ? 1 : 2900);
    ASSERT_TRUE(task.done());
    EXPECT_EQ(task.result().error().message, "Request cancelled");
    EXPECT_EQ(stalling.releases().size(), 1u);
  }
}

// A refresh that fails with 500 or 503 leaves the session and the stored token alone. The caller
// sees the refresh's status, not the 401.
TEST(ApiClient, AFailingServerDoesNotEndTheSessionOnRefresh) {
  for (int status : {500, 503}) {
    SCOPED_TRACE(status);
    FakePlatform platform;
    ApiClient client{platform, makeApiBases(kPrimary, kFallback)};
    platform.keychainToken = "rt";
    int invalidations = 0;
    client.setAuthSessionInvalidateHandler([&] { ++invalidations; });
    platform.setNetwork([status](const HttpRequest& r) {
      if (r.url.ends_with("/auth/refresh")) return FakePlatform::json(status, "");
      return FakePlatform::json(401, "{}");
    });
    auto task = client.apiFetch("/ledger", {});
    // Up to 60 s of virtual time, in 100 ms steps.
    for (int i = 0; i < 600 && !task.done(); ++i) platform.advance(100);
    ASSERT_TRUE(task.done());
    auto result = task.result();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().status, status);
    EXPECT_EQ(invalidations, 0);
    EXPECT_EQ(platform.keychainToken, "rt");
  }
}

// The ping runs at once, then every kApiPingIntervalMs (30000 ms). It stops while hidden or
// offline, pings at once when the app is visible or online again, and stops for good when it is
// destroyed at the end of the block.
TEST_F(ApiClientTest, PingRunsOnlyOnlineAndInTheForegroundAndAtOnceOnReturn) {
  platform.setNetwork([](const HttpRequest&) { return FakePlatform::json(200, R"({"ok":true})"); });
  auto pings = [&] {
    std::size_t n = 0;
    // The bool adds 1 for each health request.
    for (const auto& r : platform.requests()) n += r.url.ends_with("/health");
    return n;
  };
  {
    ReachabilityPing ping(platform, client);
    platform.runUntilIdle();
    EXPECT_EQ(pings(), 1u) << "a ping at once";
    EXPECT_EQ(client.apiReachable(), true);
    platform.advance(kApiPingIntervalMs);
    EXPECT_EQ(pings(), 2u);

    platform.setVisible(false);
    platform.advance(5 * kApiPingIntervalMs);
    EXPECT_EQ(pings(), 2u) << "no ping in the background";
    platform.setVisible(true);
    EXPECT_EQ(pings(), 3u) << "a ping at once on return";

    platform.setOnline(false);
    platform.advance(3 * kApiPingIntervalMs);
    EXPECT_EQ(pings(), 3u) << "no ping offline";
    platform.setOnline(true);
    EXPECT_EQ(pings(), 4u);
  }
  platform.advance(3 * kApiPingIntervalMs);
  EXPECT_EQ(pings(), 4u) << "stopped with its owner";
}

// A healthy primary found by a ping ends the back-off set by notePrimaryUnreachable, so the next
// request tries the primary first.
TEST_F(ApiClientTest, APingThatReachesThePrimaryEndsTheBackOff) {
  client.notePrimaryUnreachable();
  platform.setNetwork([](const HttpRequest&) { return FakePlatform::json(200, "{}"); });
  auto ping = run(client.pingApiHealth());
  ASSERT_TRUE(ping.ok);
  EXPECT_EQ(ping.base, kPrimary);
  platform.clearRequests();
  ASSERT_TRUE(run(client.apiFetch("/me/preferences", {})).ok());
  ASSERT_FALSE(urls().empty());
  EXPECT_TRUE(startsWith(urls().front(), kPrimary)) << urls().front();
}

// A ping tries every base in order despite the back-off. A 503 counts as unhealthy and moves it
// on, whereas for apiFetch a 500 answer is final.
TEST_F(ApiClientTest, PingTriesEveryBaseEvenDuringTheBackOff) {
  client.notePrimaryUnreachable();
  platform.setNetwork([](const HttpRequest& r) {
    if (startsWith(r.url, kFallback)) return FakePlatform::json(200, "{}");
    return FakePlatform::json(503, "{}");
  });
  auto result = run(client.pingApiHealth());
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.base, kFallback);
  EXPECT_EQ(urls(), (std::vector<std::string>{std::string(kPrimary) + "/health", std::string(kTwin) + "/health",
                                              std::string(kFallback) + "/health"}));
}

}  // namespace
}  // namespace tw::api
