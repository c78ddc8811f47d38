#pragma once
// Every request of the front end to the server: base selection with fallbacks, per-attempt
// time-outs, authentication and client headers, one shared session refresh, error answers as
// values, and the API reachability signal. Features call the server's endpoints through call(),
// made from the endpoint's declaration (lib/protocol/endpoints.h).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/api/request_error.h"
#include "lib/core/api_bases.h"
#include "lib/core/cancellation.h"
#include "lib/core/result.h"
#include "lib/core/signal.h"
#include "lib/core/task.h"
#include "lib/platform/platform.h"
#include "lib/platform/timeouts.h"
#include "lib/protocol/auth.h"
#include "lib/protocol/endpoints.h"
#include "lib/protocol/json.h"

namespace tw::api {

inline constexpr double kPrimaryBackoffMs = 300000;
inline constexpr double kFirstAttemptTimeoutMs = 5000;
inline constexpr double kAttemptTimeoutMs = 12000;
inline constexpr double kApiPingIntervalMs = 30000;
inline constexpr double kPingFirstTimeoutMs = 4000;
inline constexpr double kPingTimeoutMs = 8000;

// An answer of the HTTP bridge. The body is read on demand and released exactly once: after it
// was read to its end, after a failed read, or when discarded.
class BridgeResponse {
 public:
  BridgeResponse(Platform& platform, HttpResponseHead head, CancellationSignal signal, bool hasBody);

  int status() const { return head_.status; }
  const std::string& statusText() const { return head_.statusText; }
  const std::string& url() const { return head_.url; }
  const HttpHeaders& headers() const { return head_.headers; }
  bool ok() const { return head_.status >= 200 && head_.status < 300; }

  // The whole body as text; a second call answers the same text.
  Task<Result<std::string, RequestError>> text();
  void discard();
  // Runs once the body is released (at once if it already is): what governed the request, a
  // time-out or a cancellation link, can then be let go.
  void onRelease(std::function<void()> hook);

 private:
  struct BodyState {
    bool released = false;
    std::optional<std::string> text;
    std::function<void()> releaseHook;
  };
  static void releaseOnce(BodyState& body, Platform& platform, std::uint32_t bodyId);
  void release();
  Platform* platform_;
  HttpResponseHead head_;
  CancellationSignal signal_;
  std::shared_ptr<BodyState> body_;
};

// A request's body. Copies share the text: the options are kept for a retry after a refresh and
// tried on each base, and a ledger's body is tens of megabytes.
class RequestBody {
 public:
  RequestBody() = default;
  RequestBody(std::string text)  // NOLINT(google-explicit-constructor): assigned from the encoded text
      : text_(std::make_shared<const std::string>(std::move(text))) {}
  explicit operator bool() const { return text_ != nullptr; }
  const std::string& operator*() const { return *text_; }
  const std::string* operator->() const { return text_.get(); }

 private:
  std::shared_ptr<const std::string> text_;
};

struct FetchOptions {
  std::string method = "GET";
  HttpHeaders headers;
  RequestBody body;
  bool skipAuth = false;
  std::optional<CancellationSignal> signal;
  std::optional<double> timeoutMs;
  // Gzip the body on the way out where the bridge can (the ledger's uploads): a hint, since an
  // older bridge sends it as it is. The shell compresses bodies above 1 KiB, a browser with
  // CompressionStream does too; the request then carries `Content-Encoding: gzip`. Only for
  // endpoints whose server inflates request bodies, and never over a Content-Encoding of the
  // caller's own. Answers are decoded by the bridge whether or not this is set.
  bool compressBody = false;
};

// What a call adds to what its endpoint declares.
struct CallOptions {
  std::vector<std::string> pathParameters;  // for the path's ":name" segments, in order
  HttpHeaders headers;
  std::optional<CancellationSignal> signal;
  std::optional<double> timeoutMs;
  bool compressBody = false;  // as FetchOptions::compressBody
};

// What a call of an endpoint that answers `Answer` gives back: nothing for NoBody.
template <class Answer>
using CallAnswer = std::conditional_t<std::is_same_v<Answer, protocol::NoBody>, void, Answer>;

// The text of a 2xx answer read as `Answer`. Text that is not JSON, or JSON that is not what the
// endpoint answers, is a Parse error; an empty body reads as null.
template <class Answer>
Result<CallAnswer<Answer>, RequestError> readAnswer(std::string_view text) {
  if constexpr (requires { Answer::decode(text); }) {
    auto answer = Answer::decode(text);
    if (!answer) return unexpectedAnswer(answer.error().message);
    return std::move(answer).value();
  } else {
    protocol::Json json;
    if (!text.empty()) {
      json = protocol::Json::parse(text, nullptr, /*allow_exceptions=*/false);
      if (json.is_discarded())
        return RequestError{RequestError::Kind::Parse, 200, {}, "The server's answer is not valid JSON."};
    }
    if constexpr (std::is_same_v<Answer, protocol::NoBody>) {
      return Ok{};
    } else {
      auto answer = Answer::fromJson(json);
      if (!answer) return unexpectedAnswer(answer.error().message);
      return std::move(answer).value();
    }
  }
}

// A request's body as its endpoint sends it: none, its own text (the ledger's), or its JSON.
template <class Request>
RequestBody encodeRequest(const Request& request) {
  if constexpr (std::is_same_v<Request, protocol::NoBody>) {
    return {};
  } else if constexpr (requires { request.encode(); }) {
    return request.encode();
  } else {
    return protocol::encode(request);
  }
}

// An answer read as text, with what a conditional read needs: a 304 answers `notModified` and no
// body.
struct TextAnswer {
  std::string body;
  std::optional<std::string> etag;
  bool notModified = false;
};

// What a successful refresh gave back.
struct RefreshedSession {
  std::string accessToken;
  protocol::User user;
  std::optional<std::string> refreshToken;
};

struct PingResult {
  bool ok = false;
  std::optional<std::string> base;
};

class ApiClient {
 public:
  ApiClient(Platform& platform, ApiBases bases);

  // ---- tokens ----
  const std::optional<std::string>& accessToken() const { return accessToken_; }
  void setAccessToken(std::optional<std::string> token) { accessToken_ = std::move(token); }
  Task<Result<std::optional<std::string>>> storedRefreshToken();
  Task<Result<void>> setStoredRefreshToken(std::optional<std::string> token);

  // ---- bases ----
  const ApiBases& bases() const { return bases_; }
  std::vector<std::string> apiBaseCandidates() const;
  void notePrimaryUnreachable();
  void rememberWorkingApiBase(const std::string& base);
  std::string apiBaseUrl() const;  // the last working base, else the primary

  // ---- reachability ----
  std::optional<bool> apiReachable() const { return reachable_; }
  void noteApiReachability(bool reachable);
  // Called at once with the current value, then on every change.
  [[nodiscard]] Subscription subscribeApiReachability(std::function<void(std::optional<bool>)> listener);

  // ---- requests ----
  // One request through the bridge, redirects never followed; every bridge failure becomes a
  // transport error.
  // The body is `body`, sent from where it lies; `request.body` is not read.
  Task<Result<BridgeResponse, RequestError>> fetchApiUrl(std::string url, HttpRequest request,
                                                         CancellationSignal signal, RequestBody body = {});
  // The first answer of any base, whatever its status.
  Task<Result<BridgeResponse, RequestError>> fetchApi(std::string path, FetchOptions options);
  // The parsed JSON body (null for 204 and empty bodies), or the failure.
  Task<Result<nlohmann::json, RequestError>> apiFetch(std::string path, FetchOptions options);
  // The body as text (empty for 204), for answers too large to hold as a JSON tree (the ledger).
  Task<Result<std::string, RequestError>> apiFetchText(std::string path, FetchOptions options);
  // As apiFetchText, with the answer's validator; a request that sends If-None-Match learns of a
  // 304 here instead of as an error.
  Task<Result<TextAnswer, RequestError>> apiFetchTextAnswer(std::string path, FetchOptions options);

  // One call of a declared endpoint, fetched, decoded and its failure as a value. The bearer token
  // goes only to endpoints for signed-in users, which are retried once after a refresh on a 401.
  template <class Request, class Answer>
  Task<Result<CallAnswer<Answer>, RequestError>> call(protocol::Endpoint<Request, Answer> endpoint,
                                                      const Request& request, CallOptions options = {}) {
    return callWithBody(endpoint, encodeRequest(request), std::move(options));
  }
  template <class Answer>
  Task<Result<CallAnswer<Answer>, RequestError>> call(protocol::Endpoint<protocol::NoBody, Answer> endpoint,
                                                      CallOptions options = {}) {
    return callWithBody(endpoint, RequestBody(), std::move(options));
  }
  // As call(), with the request's body encoded already (a ledger's text, written where it lies).
  template <class Request, class Answer>
  Task<Result<CallAnswer<Answer>, RequestError>> callWithBody(protocol::Endpoint<Request, Answer> endpoint,
                                                              RequestBody body, CallOptions options = {}) {
    auto text = co_await send(endpoint, std::move(body), std::move(options));
    if (!text) co_return text.error();
    co_return readAnswer<Answer>(text.value().body);
  }
  // The endpoint's answer as text with its validator, for a caller that reads it its own way (a
  // conditional read of the ledger learns of a 304 here).
  Task<Result<TextAnswer, RequestError>> send(const protocol::EndpointInfo& endpoint, RequestBody body,
                                              CallOptions options);

  // ---- session ----
  // True when a new access token was obtained. Concurrent callers share one refresh.
  Task<Result<bool, RequestError>> tryRefreshSession();
  // The user of a successful refresh, else none.
  Task<Result<std::optional<protocol::User>, RequestError>> restoreSessionUser();
  void setAuthSessionInvalidateHandler(std::function<void()> handler) { invalidate_ = std::move(handler); }
  void invalidateAuthSession();

  Task<PingResult> pingApiHealth();

  HttpHeaders clientHeaders() const;  // X-Client and the device headers

 private:
  using RefreshOutcome = Result<std::optional<RefreshedSession>, RequestError>;
  Task<RefreshOutcome> refreshOnce();
  Task<RefreshOutcome> sharedRefresh();
  Task<Result<TextAnswer, RequestError>> apiFetchAttempt(std::string path, FetchOptions options, bool isRetry);

  Platform& platform_;
  ApiBases bases_;
  std::optional<std::string> lastWorkingBase_;
  double primaryUnreachableUntil_ = 0;
  std::optional<bool> reachable_;
  Signal<std::optional<bool>> reachabilityChanged_;
  std::optional<std::string> accessToken_;
  std::optional<Task<RefreshOutcome>> refreshInFlight_;
  std::function<void()> invalidate_;
};

}  // namespace tw::api
