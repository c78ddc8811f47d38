#pragma once
// The requests under /auth/ that the session layer and the sign-in screens make, one function
// per request. All go through the API client; only account deletion carries the bearer token.
// A 2xx answer that is not what the request promises is a Parse error.
#include <string>

#include "lib/api/api_client.h"
#include "lib/api/request_error.h"
#include "lib/core/result.h"
#include "lib/core/task.h"
#include "lib/protocol/auth.h"

namespace tw::auth {

template <class T>
using RequestResult = Task<Result<T, api::RequestError>>;

RequestResult<protocol::TokenAnswer> authLogin(api::ApiClient& api, std::string email, std::string password);
// Either a verification is required, or the token answer of a user signed in at once.
RequestResult<protocol::RegisterAnswer> authRegister(api::ApiClient& api, std::string email, std::string password);
// `proof`: what this device's registration answered, which keeps the password it chose.
RequestResult<protocol::TokenAnswer> authVerifyEmail(api::ApiClient& api, std::string token,
                                                     std::optional<std::string> proof);
RequestResult<void> authResendVerification(api::ApiClient& api, std::string email);
RequestResult<void> authForgotPassword(api::ApiClient& api, std::string email);
RequestResult<void> authResetPassword(api::ApiClient& api, std::string token, std::string password);
// Sends the stored refresh token (an empty object when none can be read) so that the server
// ends that session.
RequestResult<void> authLogout(api::ApiClient& api);
RequestResult<void> authDeleteAccount(api::ApiClient& api);

}  // namespace tw::auth
