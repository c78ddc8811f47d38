/*
 * Builds RequestError values and sorts them for callers. name() maps each kind to the error name
 * the front end checks. Two predicates decide whether an error warrants trying another API base or
 * showing an offline message. Both fall back on a case-insensitive search of the message for
 * network phrases.
 */
#include "lib/api/request_error.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "lib/core/ascii.h"

namespace tw::api {

namespace {

bool mentionsNetworkTrouble(const std::string& message) {
  // Lowercased first, so "Failed to Fetch" matches "failed to fetch".
  const std::string lower = toLowerAscii(message);
  constexpr std::array<std::string_view, 4> kPhrases = {"network request failed", "failed to fetch", "network error",
                                                        "timeout"};
  return std::any_of(kPhrases.begin(), kPhrases.end(),
                     [&](std::string_view p) { return lower.find(p) != std::string::npos; });
}

}  // namespace

std::string RequestError::name() const {
  switch (kind) {
    case Kind::Api:
      return "ApiError";
    case Kind::Transport:
      return "TypeError";
    case Kind::Parse:
      return "SyntaxError";
    case Kind::Timeout:
      return "TimeoutError";
    case Kind::Config:
    case Kind::Keychain:
    case Kind::Refused:
      return "Error";
  }
  return "Error";
}

RequestError apiError(int status, std::string code, std::string message) {
  return {RequestError::Kind::Api, status, std::move(code), std::move(message)};
}

RequestError transportError(std::string message) { return {RequestError::Kind::Transport, 0, {}, std::move(message)}; }

RequestError unexpectedAnswer(const std::string& message) {
  // Status is fixed at 200 whatever the actual 2xx status was.
  return {RequestError::Kind::Parse, 200, {}, "Unexpected answer: " + message};
}

bool isRetryableApiTransportError(const RequestError& e) {
  if (e.kind == RequestError::Kind::Transport || e.kind == RequestError::Kind::Timeout) return true;
  // An API error never retries here, since the server answered; a Config error whose message says
  // "timeout" does retry.
  return e.kind != RequestError::Kind::Api && mentionsNetworkTrouble(e.message);
}

bool isLikelyNetworkError(const RequestError& e) {
  if (e.kind == RequestError::Kind::Transport) return true;
  // Any 5xx status counts: 503 gives true, while 404 gives true only if its message names network
  // trouble.
  if (e.kind == RequestError::Kind::Api) return e.status >= 500 || mentionsNetworkTrouble(e.message);
  // A time-out alone does not count; its message may still say so.
  return mentionsNetworkTrouble(e.message);
}

}  // namespace tw::api
