/*
 * Sends API requests through the platform's native HTTP bridge and reads each answer body in
 * chunks. fetchApiUrl starts one request and waits for its head. fetchApi tries the candidate base
 * URLs in turn, each attempt under its own time-out, and records which base worked and whether the
 * API is reachable. apiFetchAttempt adds the auth and client headers, reads the body, and on a 401
 * refreshes the session once and retries. Concurrent refreshes share one task, and BridgeResponse
 * releases its body handle at most once, then runs its release hook.
 */
#include "lib/api/api_client.h"

#include "lib/api/device_info.h"

namespace tw::api {

namespace {

// Statuses whose answers never carry a body.
bool isNullBodyStatus(int status) {
  // fetchApiUrl passes false for these statuses, so the response starts out with an empty text and
  // an already released handle, and text() never waits on the bridge.
  return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

}  // namespace

// ---- BridgeResponse ---------------------------------------------------------------------------

BridgeResponse::BridgeResponse(Platform& platform, HttpResponseHead head, CancellationSignal signal, bool hasBody)
    : platform_(&platform), head_(std::move(head)), signal_(std::move(signal)), body_(std::make_shared<BodyState>()) {
  // Caching an empty text before the release makes text() return "" here; without it, text() would
  // find the handle released and report an error.
  if (!hasBody) {
    body_->text = std::string();
    release();
  }
}

// It is static and takes its state as arguments so that text() can call it from captured copies
// after the response is gone. The flag is set before the bridge call, and the hook is taken out
// with exchange, so any later call from a copy that shares this BodyState does nothing and the
// hook runs at most once.
void BridgeResponse::releaseOnce(BodyState& body, Platform& platform, std::uint32_t bodyId) {
  if (body.released) return;
  body.released = true;
  native::forget(native::httpRelease(platform, {bodyId}));
  if (auto hook = std::exchange(body.releaseHook, nullptr)) hook();
}

// A hook given after the release runs at once. For a 204, whose constructor has already released,
// fetchApi's letGo clears the timer as soon as it is attached. Only one pending hook is kept.
void BridgeResponse::onRelease(std::function<void()> hook) {
  if (body_->released)
    hook();
  else
    body_->releaseHook = std::move(hook);
}

void BridgeResponse::release() { releaseOnce(*body_, *platform_, head_.bodyId); }

// An existing text is kept; otherwise an empty one is cached, so a later text() returns "" rather
// than a released-body error.
void BridgeResponse::discard() {
  if (!body_->text) body_->text = std::string();
  release();
}

Task<Result<std::string, RequestError>> BridgeResponse::text() {
  // Everything the read needs is copied: the response may be a temporary of the caller, gone
  // by the time the first chunk arrives.
  auto body = body_;
  Platform* platform = platform_;
  const std::uint32_t bodyId = head_.bodyId;
  const CancellationSignal signal = signal_;
  auto release = [body, platform, bodyId] { releaseOnce(*body, *platform, bodyId); };
  // Every copy shares body_, so any text cached by an earlier read or by discard() comes back
  // without touching the bridge.
  if (body->text) co_return *body->text;
  if (body->released) co_return transportError("response body already released");
  // A cancellation ends a read that is waiting for a stalled body, not only the next one.
  auto cancelRead = std::make_shared<Subscription>(
      signal.onCancel([platform, bodyId] { native::forget(native::httpCancel(*platform, {bodyId})); }));
  // Arguments of a co_awaited call are named: GCC 12 destroys a braced temporary there twice.
  const protocol::HttpRequestRef bodyRef{bodyId};
  std::string collected;
  for (;;) {
    // The check runs before each read, so a cancel that arrives between chunks releases the handle
    // instead of issuing another read.
    if (signal.cancelled()) {
      release();
      co_return transportError("Request cancelled");
    }
    auto chunk = co_await native::httpRead(*platform, bodyRef);
    if (!chunk.ok() || signal.cancelled()) {
      release();
      co_return transportError(signal.cancelled() ? "Request cancelled" : chunk.error().message);
    }
    // A chunk without bytes marks the end of the body.
    if (!chunk.value().bytes) break;
    collected += *chunk.value().bytes;
  }
  // The cancel hook is dropped before the release, so a later cancel sends no httpCancel for a
  // finished body.
  cancelRead->reset();
  release();
  body->text = collected;
  co_return collected;
}

// ---- ApiClient --------------------------------------------------------------------------------

ApiClient::ApiClient(Platform& platform, ApiBases bases) : platform_(platform), bases_(std::move(bases)) {}

Task<Result<std::optional<std::string>>> ApiClient::storedRefreshToken() {
  const protocol::NoArguments none;
  auto stored = co_await native::readRefreshToken(platform_, none);
  if (!stored) co_return stored.error();
  co_return std::move(stored).value().token;
}

Task<Result<void>> ApiClient::setStoredRefreshToken(std::optional<std::string> token) {
  const protocol::TokenUpdate update{std::move(token)};
  auto written = co_await native::writeRefreshToken(platform_, update);
  if (!written) co_return written.error();
  co_return Ok{};
}

// The primary is skipped while its back-off runs, as long as there is a fallback. Example: the
// primary fails at nowMs 1000, so calls before 1000 + kPrimaryBackoffMs try only the fallbacks.
// With no fallbacks, the primary is tried anyway.
std::vector<std::string> ApiClient::apiBaseCandidates() const {
  auto fallbacks = bases_.fallbackCandidates();
  if (!fallbacks.empty() && platform_.nowMs() < primaryUnreachableUntil_) return fallbacks;
  return bases_.allCandidates();
}

void ApiClient::notePrimaryUnreachable() { primaryUnreachableUntil_ = platform_.nowMs() + kPrimaryBackoffMs; }

// Only a success on the primary ends its back-off early; a working fallback leaves the back-off
// running.
void ApiClient::rememberWorkingApiBase(const std::string& base) {
  lastWorkingBase_ = base;
  if (base == bases_.primary) primaryUnreachableUntil_ = 0;
}

std::string ApiClient::apiBaseUrl() const { return lastWorkingBase_.value_or(bases_.primary); }

// It emits on every call, even when the value has not changed.
void ApiClient::noteApiReachability(bool reachable) {
  reachable_ = reachable;
  reachabilityChanged_.emit(reachable_);
}

// The listener gets the current state synchronously before it is subscribed, so it needs no
// separate first read.
Subscription ApiClient::subscribeApiReachability(std::function<void(std::optional<bool>)> listener) {
  listener(reachable_);
  return reachabilityChanged_.subscribe(std::move(listener));
}

void ApiClient::invalidateAuthSession() {
  if (invalidate_) invalidate_();
}

HttpHeaders ApiClient::clientHeaders() const {
  return {{"X-Client", "native"},
          {"X-Device-Platform", kDevicePlatform},
          {"X-Device-Label", deviceLabel(platform_.userAgent())}};
}

Task<Result<BridgeResponse, RequestError>> ApiClient::fetchApiUrl(std::string url, HttpRequest request,
                                                                  CancellationSignal signal, RequestBody body) {
  if (signal.cancelled()) co_return transportError("Request cancelled");
  request.url = std::move(url);
  // Redirects are not followed, so a 3xx answer is returned as it is.
  request.maxRedirections = 0;
  const std::string_view bodyBytes = body ? std::string_view(*body) : std::string_view();
  auto started = co_await native::httpStart(platform_, request, bodyBytes);
  if (!started.ok()) co_return transportError(started.error().message);
  const std::uint32_t requestId = started.value().rid;
  // A cancel that came while httpStart ran has no subscription yet, so the started request is
  // cancelled here by hand.
  if (signal.cancelled()) {
    native::forget(native::httpCancel(platform_, {requestId}));
    co_return transportError("Request cancelled");
  }
  // From now on a cancellation of the signal cancels the request.
  Platform* platform = &platform_;
  auto cancelOnSignal = std::make_shared<Subscription>(
      signal.onCancel([platform, requestId] { native::forget(native::httpCancel(*platform, {requestId})); }));
  const protocol::HttpRequestRef sent{requestId};
  auto head = co_await native::httpSend(platform_, sent);
  // It is dropped once the head is in; from then on, text() watches the same signal for the body.
  cancelOnSignal->reset();
  if (!head.ok()) co_return transportError(signal.cancelled() ? "Request cancelled" : head.error().message);
  const bool hasBody = !isNullBodyStatus(head.value().status);
  co_return BridgeResponse(platform_, std::move(head).value(), signal, hasBody);
}

Task<Result<BridgeResponse, RequestError>> ApiClient::fetchApi(std::string path, FetchOptions options) {
  const auto candidates = apiBaseCandidates();
  // Having no base at all is a Config error and is never retried.
  if (candidates.empty())
    co_return RequestError{RequestError::Kind::Config, 0, {}, "The API address is not configured."};
  RequestError last = transportError("API unreachable");
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string& base = candidates[i];
    // An explicit timeoutMs wins. Otherwise, with candidates [A, B], A gets kFirstAttemptTimeoutMs
    // and B gets kAttemptTimeoutMs; a lone candidate gets kAttemptTimeoutMs.
    const double timeout = options.timeoutMs                   ? *options.timeoutMs
                           : (i == 0 && candidates.size() > 1) ? kFirstAttemptTimeoutMs
                                                               : kAttemptTimeoutMs;
    // The attempt, body included, ends at its time-out or when the caller cancels, whichever
    // comes first; both are let go once the body is released.
    CancellationSignal signal;
    Platform* platform = &platform_;
    const TimerId timer = cancelAfter(platform_, signal, timeout);
    auto callerCancel = std::make_shared<Subscription>();
    // The caller's signal is forwarded into this attempt's own signal, so the timer never cancels
    // the caller's signal.
    if (options.signal) *callerCancel = options.signal->onCancel([signal] { signal.cancel(); });
    auto letGo = [platform, timer, callerCancel] {
      platform->clearTimeout(timer);
      callerCancel->reset();
    };
    HttpRequest request;
    request.method = options.method;
    request.headers = options.headers;
    request.compressBody = options.compressBody;
    auto answer = co_await fetchApiUrl(joinUrl(base, path), std::move(request), signal, options.body);
    // Any HTTP answer counts as success, whatever its status; only transport failures move on to
    // the next base. letGo waits for the body's release, so the time-out still covers reading the
    // body.
    if (answer.ok()) {
      answer.value().onRelease(letGo);
      rememberWorkingApiBase(base);
      noteApiReachability(true);
      co_return std::move(answer).value();
    }
    letGo();
    last = answer.error();
    // If the caller cancelled or the error is not retryable, the call stops here without marking
    // the API unreachable.
    if ((options.signal && options.signal->cancelled()) || !isRetryableApiTransportError(last)) co_return last;
    if (base == bases_.primary) notePrimaryUnreachable();
  }
  // It is reached only when every candidate failed with a retryable error.
  noteApiReachability(false);
  co_return last;
}

Task<Result<nlohmann::json, RequestError>> ApiClient::apiFetch(std::string path, FetchOptions options) {
  auto answer = co_await apiFetchAttempt(std::move(path), std::move(options), false);
  if (!answer.ok()) co_return answer.error();
  // An empty body, as from a 204 or 304, yields a null JSON value.
  if (answer.value().body.empty()) co_return nlohmann::json();
  auto json = nlohmann::json::parse(answer.value().body, nullptr, false);
  if (json.is_discarded())
    co_return RequestError{RequestError::Kind::Parse, 200, {}, "The server's answer is not valid JSON."};
  co_return json;
}

Task<Result<std::string, RequestError>> ApiClient::apiFetchText(std::string path, FetchOptions options) {
  auto answer = co_await apiFetchAttempt(std::move(path), std::move(options), false);
  if (!answer.ok()) co_return answer.error();
  co_return std::move(answer.value().body);
}

// Unlike apiFetch and apiFetchText, it keeps the answer's etag and not-modified flag.
Task<Result<TextAnswer, RequestError>> ApiClient::apiFetchTextAnswer(std::string path, FetchOptions options) {
  return apiFetchAttempt(std::move(path), std::move(options), false);
}

Task<Result<TextAnswer, RequestError>> ApiClient::send(const protocol::EndpointInfo& endpoint, RequestBody body,
                                                       CallOptions options) {
  FetchOptions fetch;
  fetch.method = std::string(endpoint.method);
  fetch.headers = std::move(options.headers);
  fetch.body = std::move(body);
  // Only endpoints needing a user or an admin get the bearer token.
  fetch.skipAuth = endpoint.auth != protocol::Auth::User && endpoint.auth != protocol::Auth::Admin;
  fetch.signal = std::move(options.signal);
  fetch.timeoutMs = options.timeoutMs;
  fetch.compressBody = options.compressBody;
  return apiFetchTextAnswer(protocol::fillPath(endpoint.path, options.pathParameters), std::move(fetch));
}

Task<Result<TextAnswer, RequestError>> ApiClient::apiFetchAttempt(std::string path, FetchOptions options,
                                                                  bool isRetry) {
  // The headers go on a copy, so a retry starts again from the caller's options and picks up the
  // access token the refresh has just set.
  FetchOptions sent = options;
  if (!sent.skipAuth && accessToken_) sent.headers.set("Authorization", "Bearer " + *accessToken_);
  // Client headers replace any caller headers of the same name.
  for (const auto& [name, value] : clientHeaders()) sent.headers.set(name, value);
  if (sent.body && !sent.headers.has("Content-Type")) sent.headers.add("Content-Type", "application/json");

  auto answer = co_await fetchApi(path, std::move(sent));
  if (!answer.ok()) co_return answer.error();
  BridgeResponse response = std::move(answer).value();

  // The body is read before the status check; text() releases the handle either way, which also
  // clears the attempt's timer.
  auto body = co_await response.text();
  // There is at most one refresh per call, none for calls without auth and none for the refresh
  // endpoint itself, so a second 401 is reported instead of looping.
  if (response.status() == 401 && !options.skipAuth && !isRetry &&
      !path.starts_with(protocol::endpoints::authRefresh.path)) {
    auto refreshed = co_await tryRefreshSession();
    if (!refreshed.ok()) co_return refreshed.error();
    if (refreshed.value()) co_return co_await apiFetchAttempt(path, std::move(options), true);
    // When there is no session to refresh to, the session is invalidated and the 401 is then
    // reported below as an API error.
    invalidateAuthSession();
  }
  std::optional<std::string> etag;
  if (auto value = response.headers().get("etag")) etag = std::string(*value);
  if (response.status() == 304) co_return TextAnswer{{}, std::move(etag), true};
  if (!response.ok()) {
    // An unreadable or non-JSON error body counts as empty.
    const auto json = body.ok() ? nlohmann::json::parse(body.value(), nullptr, false) : nlohmann::json();
    const auto error = protocol::ErrorBody::fromJson(json);
    // The code falls back to Unknown, and the message to the status text, when the body lacks
    // them.
    co_return apiError(response.status(),
                       error.code.value_or(std::string(protocol::toString(protocol::ErrorCode::Unknown))),
                       error.message.value_or(response.statusText()));
  }
  // A 204 gives an empty text even if reading the body failed.
  if (response.status() == 204) co_return TextAnswer{{}, std::move(etag)};
  if (!body.ok()) co_return body.error();
  co_return TextAnswer{std::move(body).value(), std::move(etag)};
}

// ---- session refresh ----------------------------------------------------------------------------

Task<ApiClient::RefreshOutcome> ApiClient::sharedRefresh() {
  // A 401 that arrives while a refresh runs awaits that same task instead of posting the refresh
  // token again.
  if (refreshInFlight_) return *refreshInFlight_;
  auto refresh = refreshOnce();
  // A refresh that has already finished is not stored, since there is nothing left to share.
  if (!refresh.done()) {
    refreshInFlight_ = refresh;
    // Cleared when it settles, so that a later 401 can refresh again.
    refresh.onDone([this] { refreshInFlight_.reset(); });
  }
  return refresh;
}

Task<ApiClient::RefreshOutcome> ApiClient::refreshOnce() {
  auto stored = co_await storedRefreshToken();
  // A locked or refused keychain still holds the token: that is a failure to report, never
  // "signed out", or unlocking the keyring later would find a session already thrown away.
  if (!stored.ok()) co_return RequestError{RequestError::Kind::Keychain, 0, {}, stored.error().message};
  // A missing or empty token is a settled "no session", not an error.
  if (!stored.value() || stored.value()->empty()) co_return std::optional<RefreshedSession>();

  // Straight to the bridge rather than through call(): a refused token is no error here but the
  // end of the session, and a 401 must not ask for another refresh.
  const auto& endpoint = protocol::endpoints::authRefresh;
  FetchOptions options;
  options.method = std::string(endpoint.method);
  // No Authorization header is sent; the refresh token in the body is the credential.
  options.headers = clientHeaders();
  options.headers.add("Content-Type", "application/json");
  options.body = protocol::encode(protocol::RefreshRequest{*stored.value()});
  std::string path(endpoint.path);
  auto answer = co_await fetchApi(std::move(path), options);
  if (!answer.ok()) co_return answer.error();
  BridgeResponse response = std::move(answer).value();
  // A server that fails or asks to slow down has not rejected the token: the session stays,
  // and the caller sees the failure.
  if (response.status() >= 500 || response.status() == 429) {
    response.discard();
    co_return apiError(response.status(), "UNKNOWN", response.statusText());
  }
  // Any other failure, such as 400 or 401, means the token was refused, so both the access token
  // and the stored refresh token are dropped.
  if (!response.ok()) {
    response.discard();
    accessToken_.reset();
    auto removed = co_await setStoredRefreshToken(std::nullopt);
    (void)removed;  // nothing more to do if the keychain refuses: the session is over either way
    co_return std::optional<RefreshedSession>();
  }
  auto text = co_await response.text();
  if (!text.ok()) co_return text.error();
  // Any other 2xx answer is no session, and the stored tokens stay as they are.
  auto tokens = protocol::decode<protocol::TokenAnswer>(text.value());
  if (!tokens) co_return std::optional<RefreshedSession>();

  // refreshToken is set only when the server sent a new, non-empty one; otherwise the stored token
  // stays as it is.
  RefreshedSession session{tokens->accessToken, tokens->user, std::nullopt};
  accessToken_ = session.accessToken;
  if (tokens->refreshToken && !tokens->refreshToken->empty()) {
    session.refreshToken = tokens->refreshToken;
    auto storedNew = co_await setStoredRefreshToken(session.refreshToken);
    (void)storedNew;  // the old token is rotated out already; the next start signs in afresh
  }
  co_return std::optional<RefreshedSession>(std::move(session));
}

Task<Result<bool, RequestError>> ApiClient::tryRefreshSession() {
  auto outcome = co_await sharedRefresh();
  if (!outcome.ok()) co_return outcome.error();
  co_return outcome.value().has_value();
}

Task<Result<std::optional<protocol::User>, RequestError>> ApiClient::restoreSessionUser() {
  auto outcome = co_await sharedRefresh();
  if (!outcome.ok()) co_return outcome.error();
  if (!outcome.value()) co_return std::optional<protocol::User>();
  co_return std::optional<protocol::User>(outcome.value()->user);
}

// ---- health ping --------------------------------------------------------------------------------

Task<PingResult> ApiClient::pingApiHealth() {
  // Every candidate is tried, ignoring the back-off, so a ping that succeeds on the primary clears
  // its back-off through rememberWorkingApiBase.
  const auto candidates = bases_.allCandidates();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string base = candidates[i];
    const double timeout = (i == 0 && candidates.size() > 1) ? kPingFirstTimeoutMs : kPingTimeoutMs;
    HttpRequest request;
    request.headers = {{"Cache-Control", "no-cache"}};
    CancellationSignal signal;
    const TimerId timer = cancelAfter(platform_, signal, timeout);
    auto answer = co_await fetchApiUrl(joinUrl(base, protocol::endpoints::health.path), request, signal);
    // Only the head is timed; the body is discarded unread.
    platform_.clearTimeout(timer);
    if (answer.ok()) {
      BridgeResponse response = std::move(answer).value();
      response.discard();
      // A transport failure or a status that is not ok moves on to the next base, and unlike
      // fetchApi the ping never stops early on a non-retryable error.
      if (response.ok()) {
        rememberWorkingApiBase(base);
        noteApiReachability(true);
        co_return PingResult{true, base};
      }
    }
    if (base == bases_.primary) notePrimaryUnreachable();
  }
  noteApiReachability(false);
  co_return PingResult{false, std::nullopt};
}

}  // namespace tw::api
