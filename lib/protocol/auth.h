#pragma once
// Sign-in, registration, the e-mail flows and the signed-in account (paths /auth/...).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "lib/protocol/errors.h"
#include "lib/protocol/fields.h"

namespace tw::protocol {

inline constexpr std::size_t kMaxEmailBytes = 1024;  // the address rules themselves are the server's
inline constexpr std::size_t kMaxPasswordBytes = 1024;
inline constexpr std::size_t kMaxTokenBytes = 1024;

// The signed-in user as every sign-in answer carries it. Only `uid` is required when reading:
// clients keep what else a server sends.
struct User {
  std::string uid;
  std::string email;
  std::optional<bool> isAdmin;
  std::optional<bool> emailVerified;
  std::optional<bool> hasPassword;

  static constexpr std::string_view kJsonName = "The user";
  static constexpr auto kFields =
      std::tuple{field("uid", &User::uid, kMaxTokenBytes),
                 field("email", &User::email, kMaxEmailBytes).optionalOnRead(), field("isAdmin", &User::isAdmin),
                 field("emailVerified", &User::emailVerified), field("hasPassword", &User::hasPassword)};
  static Decoded<User> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const User&) const = default;
};

// What every successful sign-in answers. `refreshToken` is absent when the server keeps the
// stored one.
struct TokenAnswer {
  std::string accessToken;
  std::optional<std::string> refreshToken;
  std::optional<std::int64_t> expiresInMs;
  User user;

  static constexpr auto kFields =
      std::tuple{field("accessToken", &TokenAnswer::accessToken, kMaxTokenBytes),
                 field("refreshToken", &TokenAnswer::refreshToken, kMaxTokenBytes),
                 field("expiresInMs", &TokenAnswer::expiresInMs), field("user", &TokenAnswer::user)};
  static Decoded<TokenAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const TokenAnswer&) const = default;
};

// POST /auth/register and /auth/login. They differ in what a missing or oversized password is:
// a weak new password (INVALID_PASSWORD) or a failed sign-in (INVALID_CREDENTIALS).
template <ErrorCode kPasswordCode>
struct Credentials {
  std::string email;
  std::string password;

  static constexpr auto kFields =
      std::tuple{field("email", &Credentials::email, kMaxEmailBytes, ErrorCode::InvalidEmail),
                 field("password", &Credentials::password, kMaxPasswordBytes, kPasswordCode)};
  static Decoded<Credentials> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const Credentials&) const = default;
};
// Both are compiled once, in auth.cpp.
extern template struct Credentials<ErrorCode::InvalidPassword>;
extern template struct Credentials<ErrorCode::InvalidCredentials>;
using RegisterRequest = Credentials<ErrorCode::InvalidPassword>;
using LoginRequest = Credentials<ErrorCode::InvalidCredentials>;

// 201 of /auth/register: either a verification is required, or (servers that do not verify
// addresses) the user is signed in at once.
struct RegisterAnswer {
  bool verificationRequired = true;
  std::string email;
  std::optional<TokenAnswer> session;  // with verificationRequired false
  // Shown back at verification by the client that registered (VerifyEmailRequest).
  std::optional<std::string> registrationProof;

  static Decoded<RegisterAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const RegisterAnswer&) const = default;
};

// POST /auth/refresh.
struct RefreshRequest {
  std::string refreshToken;

  static constexpr auto kFields =
      std::tuple{field("refreshToken", &RefreshRequest::refreshToken, kMaxTokenBytes, ErrorCode::Unauthorized)};
  static Decoded<RefreshRequest> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const RefreshRequest&) const = default;
};

// POST /auth/logout: the refresh token when one is stored, else an empty object.
struct LogoutRequest {
  std::optional<std::string> refreshToken;

  static constexpr auto kFields = std::tuple{field("refreshToken", &LogoutRequest::refreshToken, kMaxTokenBytes)};
  static Decoded<LogoutRequest> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const LogoutRequest&) const = default;
};

// POST /auth/verify-email: the link's token; the `proof` that registration answered, from the
// client that registered; or a `password`, which becomes the account's. A stored password stays
// only for the client that shows the proof, since anyone may have registered the address.
struct VerifyEmailRequest {
  std::string token;
  std::optional<std::string> proof;
  std::optional<std::string> password;

  static constexpr auto kFields =
      std::tuple{field("token", &VerifyEmailRequest::token, kMaxTokenBytes, ErrorCode::TokenInvalid),
                 field("proof", &VerifyEmailRequest::proof, kMaxTokenBytes, ErrorCode::TokenInvalid),
                 field("password", &VerifyEmailRequest::password, kMaxPasswordBytes, ErrorCode::InvalidPassword)};
  static Decoded<VerifyEmailRequest> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const VerifyEmailRequest&) const = default;
};

// POST /auth/resend-verification and /auth/forgot-password.
struct EmailRequest {
  std::string email;

  static constexpr auto kFields =
      std::tuple{field("email", &EmailRequest::email, kMaxEmailBytes, ErrorCode::InvalidEmail)};
  static Decoded<EmailRequest> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const EmailRequest&) const = default;
};

// POST /auth/reset-password.
struct ResetPasswordRequest {
  std::string token;
  std::string password;

  static constexpr auto kFields =
      std::tuple{field("token", &ResetPasswordRequest::token, kMaxTokenBytes, ErrorCode::TokenInvalid),
                 field("password", &ResetPasswordRequest::password, kMaxPasswordBytes, ErrorCode::InvalidPassword)};
  static Decoded<ResetPasswordRequest> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const ResetPasswordRequest&) const = default;
};

// POST /auth/change-password; `currentPassword` may be left out by a user who has none.
struct ChangePasswordRequest {
  std::string newPassword;
  std::optional<std::string> currentPassword;

  static constexpr auto kFields = std::tuple{
      field("newPassword", &ChangePasswordRequest::newPassword, kMaxPasswordBytes, ErrorCode::InvalidPassword),
      field("currentPassword", &ChangePasswordRequest::currentPassword, kMaxPasswordBytes,
            ErrorCode::InvalidCredentials)};
  static Decoded<ChangePasswordRequest> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const ChangePasswordRequest&) const = default;
};

struct ChangePasswordAnswer {
  bool emailNotified = false;  // a message about the change left the machine

  static constexpr auto kFields = std::tuple{field("emailNotified", &ChangePasswordAnswer::emailNotified)};
  static Decoded<ChangePasswordAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const ChangePasswordAnswer&) const = default;
};

// GET /auth/password-status.
struct PasswordStatusAnswer {
  bool hasPassword = false;

  static constexpr auto kFields = std::tuple{field("hasPassword", &PasswordStatusAnswer::hasPassword)};
  static Decoded<PasswordStatusAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const PasswordStatusAnswer&) const = default;
};

// GET /auth/providers/status.
struct ProvidersStatusAnswer {
  bool appleLinked = false;
  bool googleLinked = false;

  static constexpr auto kFields = std::tuple{field("appleLinked", &ProvidersStatusAnswer::appleLinked),
                                             field("googleLinked", &ProvidersStatusAnswer::googleLinked)};
  static Decoded<ProvidersStatusAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const ProvidersStatusAnswer&) const = default;
};

}  // namespace tw::protocol
