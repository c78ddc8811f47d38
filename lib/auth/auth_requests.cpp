/*
 * Each exported call encodes one protocol request body, sends it through the API client and passes
 * any client error on unchanged. Calls that expect a body decode it into a typed answer, and a
 * body that does not decode becomes a Parse error; the others drop whatever the server sent back.
 * Every POST here is built with skipAuth set. Logout first awaits the stored refresh token to put
 * in its body, and account deletion is the one call sent without skipAuth.
 */
#include "lib/auth/auth_requests.h"

#include "lib/protocol/paths.h"

namespace tw::auth {

namespace paths = protocol::paths;

namespace {

// Every POST in this file is built here, so login, registration, verification, password mail,
// reset and logout all go out with skipAuth set.
api::FetchOptions post(std::string body) {
  api::FetchOptions options;
  options.method = "POST";
  options.body = std::move(body);
  options.skipAuth = true;
  return options;
}

// A failed fetch returns the client's error as is. A body that does not decode returns a Parse
// error whose status is fixed at 200 whatever the real 2xx was, so a 201 register answer that
// fails to decode reports 200.
template <class Answer>
RequestResult<Answer> fetchDecoded(api::ApiClient& api, std::string_view path, api::FetchOptions options) {
  auto json = co_await api.apiFetch(std::string(path), std::move(options));
  if (!json) co_return json.error();
  auto answer = Answer::fromJson(json.value());
  if (!answer)
    co_return api::RequestError{
        api::RequestError::Kind::Parse, 200, {}, "Unexpected answer: " + answer.error().message};
  co_return std::move(answer).value();
}

// Only success or failure counts here: a 200 with {"ok":true} and a 204 with an empty body both
// give Ok.
RequestResult<void> fetchNothing(api::ApiClient& api, std::string_view path, api::FetchOptions options) {
  auto json = co_await api.apiFetch(std::string(path), std::move(options));
  if (!json) co_return json.error();
  co_return Ok{};
}

}  // namespace

RequestResult<protocol::TokenAnswer> authLogin(api::ApiClient& api, std::string email, std::string password) {
  const protocol::LoginRequest body{std::move(email), std::move(password)};
  return fetchDecoded<protocol::TokenAnswer>(api, paths::kAuthLogin, post(protocol::encode(body)));
}

RequestResult<protocol::RegisterAnswer> authRegister(api::ApiClient& api, std::string email, std::string password) {
  const protocol::RegisterRequest body{std::move(email), std::move(password)};
  return fetchDecoded<protocol::RegisterAnswer>(api, paths::kAuthRegister, post(protocol::encode(body)));
}

RequestResult<protocol::TokenAnswer> authVerifyEmail(api::ApiClient& api, std::string token,
                                                     std::optional<std::string> proof) {
  // The third field of the verification request is always left empty by this call.
  const protocol::VerifyEmailRequest body{std::move(token), std::move(proof), std::nullopt};
  return fetchDecoded<protocol::TokenAnswer>(api, paths::kAuthVerifyEmail, post(protocol::encode(body)));
}

RequestResult<void> authResendVerification(api::ApiClient& api, std::string email) {
  const protocol::EmailRequest body{std::move(email)};
  return fetchNothing(api, paths::kAuthResendVerification, post(protocol::encode(body)));
}

RequestResult<void> authForgotPassword(api::ApiClient& api, std::string email) {
  const protocol::EmailRequest body{std::move(email)};
  return fetchNothing(api, paths::kAuthForgotPassword, post(protocol::encode(body)));
}

RequestResult<void> authResetPassword(api::ApiClient& api, std::string token, std::string password) {
  const protocol::ResetPasswordRequest body{std::move(token), std::move(password)};
  return fetchNothing(api, paths::kAuthResetPassword, post(protocol::encode(body)));
}

RequestResult<void> authLogout(api::ApiClient& api) {
  // The result has two layers: an outer failure when the keychain cannot be read, and an empty
  // inner value when nothing is stored. Both cases, and an empty stored string, send a body
  // without refreshToken.
  auto stored = co_await api.storedRefreshToken();
  // A keychain out of reach still lets the server hear of the sign-out, if not of which session.
  protocol::LogoutRequest body;
  if (stored && stored.value() && !stored.value()->empty()) body.refreshToken = *stored.value();
  api::FetchOptions options = post(protocol::encode(body));
  co_return co_await fetchNothing(api, paths::kAuthLogout, std::move(options));
}

// Built without post(), so skipAuth keeps its default; the test checks that this request carries
// "Bearer at".
RequestResult<void> authDeleteAccount(api::ApiClient& api) {
  api::FetchOptions options;
  options.method = "DELETE";
  return fetchNothing(api, paths::kAuthAccount, std::move(options));
}

}  // namespace tw::auth
