#include "lib/protocol/auth.h"

namespace tw::protocol {

Decoded<User> User::fromJson(const Json& json) {
  ObjectReader r(json, "The user");
  User out;
  out.uid = r.string("uid", kMaxTokenBytes);
  out.email = r.optionalString("email", kMaxEmailBytes).value_or("");
  out.isAdmin = r.optionalBoolean("isAdmin");
  out.emailVerified = r.optionalBoolean("emailVerified");
  out.hasPassword = r.optionalBoolean("hasPassword");
  return r.finish(std::move(out));
}

Json User::toJson() const {
  Json json{{"uid", uid}, {"email", email}};
  if (isAdmin) json["isAdmin"] = *isAdmin;
  if (emailVerified) json["emailVerified"] = *emailVerified;
  if (hasPassword) json["hasPassword"] = *hasPassword;
  return json;
}

Decoded<TokenAnswer> TokenAnswer::fromJson(const Json& json) {
  ObjectReader r(json);
  TokenAnswer out;
  out.accessToken = r.string("accessToken", kMaxTokenBytes);
  out.refreshToken = r.optionalString("refreshToken", kMaxTokenBytes);
  out.expiresInMs = r.optionalInteger("expiresInMs");
  out.user = r.nested<User>("user");
  return r.finish(std::move(out));
}

Json TokenAnswer::toJson() const {
  Json json{{"accessToken", accessToken}, {"user", user.toJson()}};
  if (refreshToken) json["refreshToken"] = *refreshToken;
  if (expiresInMs) json["expiresInMs"] = *expiresInMs;
  return json;
}

Decoded<RegisterAnswer> RegisterAnswer::fromJson(const Json& json) {
  ObjectReader r(json);
  RegisterAnswer out;
  out.verificationRequired = r.boolean("verificationRequired");
  out.email = r.string("email", kMaxEmailBytes);
  out.registrationProof = r.optionalString("registrationProof", kMaxTokenBytes);
  if (!r.ok()) return r.finish(std::move(out));
  if (json.contains("accessToken")) {
    auto session = TokenAnswer::fromJson(json);
    if (!session) return Unexpected{std::move(session).error()};
    out.session = std::move(session).value();
  }
  return out;
}

Json RegisterAnswer::toJson() const {
  Json json = session ? session->toJson() : Json::object();
  json["verificationRequired"] = verificationRequired;
  json["email"] = email;
  if (registrationProof) json["registrationProof"] = *registrationProof;
  return json;
}

Decoded<RefreshRequest> RefreshRequest::fromJson(const Json& json) {
  ObjectReader r(json);
  RefreshRequest out{r.string("refreshToken", kMaxTokenBytes, ErrorCode::Unauthorized)};
  return r.finish(std::move(out));
}

Json RefreshRequest::toJson() const { return {{"refreshToken", refreshToken}}; }

Decoded<LogoutRequest> LogoutRequest::fromJson(const Json& json) {
  ObjectReader r(json);
  LogoutRequest out{r.optionalString("refreshToken", kMaxTokenBytes)};
  return r.finish(std::move(out));
}

Json LogoutRequest::toJson() const {
  Json json = Json::object();
  if (refreshToken) json["refreshToken"] = *refreshToken;
  return json;
}

Decoded<VerifyEmailRequest> VerifyEmailRequest::fromJson(const Json& json) {
  ObjectReader r(json);
  VerifyEmailRequest out{r.string("token", kMaxTokenBytes, ErrorCode::TokenInvalid),
                         r.optionalString("proof", kMaxTokenBytes, ErrorCode::TokenInvalid),
                         r.optionalString("password", kMaxPasswordBytes, ErrorCode::InvalidPassword)};
  return r.finish(std::move(out));
}

Json VerifyEmailRequest::toJson() const {
  Json json{{"token", token}};
  if (proof) json["proof"] = *proof;
  if (password) json["password"] = *password;
  return json;
}

Decoded<EmailRequest> EmailRequest::fromJson(const Json& json) {
  ObjectReader r(json);
  EmailRequest out{r.string("email", kMaxEmailBytes, ErrorCode::InvalidEmail)};
  return r.finish(std::move(out));
}

Json EmailRequest::toJson() const { return {{"email", email}}; }

Decoded<ResetPasswordRequest> ResetPasswordRequest::fromJson(const Json& json) {
  ObjectReader r(json);
  ResetPasswordRequest out{r.string("token", kMaxTokenBytes, ErrorCode::TokenInvalid),
                           r.string("password", kMaxPasswordBytes, ErrorCode::InvalidPassword)};
  return r.finish(std::move(out));
}

Json ResetPasswordRequest::toJson() const { return {{"token", token}, {"password", password}}; }

Decoded<ChangePasswordRequest> ChangePasswordRequest::fromJson(const Json& json) {
  ObjectReader r(json);
  ChangePasswordRequest out{r.string("newPassword", kMaxPasswordBytes, ErrorCode::InvalidPassword),
                            r.optionalString("currentPassword", kMaxPasswordBytes, ErrorCode::InvalidCredentials)};
  return r.finish(std::move(out));
}

Json ChangePasswordRequest::toJson() const {
  Json json{{"newPassword", newPassword}};
  if (currentPassword) json["currentPassword"] = *currentPassword;
  return json;
}

Decoded<ChangePasswordAnswer> ChangePasswordAnswer::fromJson(const Json& json) {
  ObjectReader r(json);
  ChangePasswordAnswer out{r.boolean("emailNotified")};
  return r.finish(out);
}

Json ChangePasswordAnswer::toJson() const { return {{"emailNotified", emailNotified}}; }

Decoded<PasswordStatusAnswer> PasswordStatusAnswer::fromJson(const Json& json) {
  ObjectReader r(json);
  PasswordStatusAnswer out{r.boolean("hasPassword")};
  return r.finish(out);
}

Json PasswordStatusAnswer::toJson() const { return {{"hasPassword", hasPassword}}; }

Decoded<ProvidersStatusAnswer> ProvidersStatusAnswer::fromJson(const Json& json) {
  ObjectReader r(json);
  ProvidersStatusAnswer out{r.boolean("appleLinked"), r.boolean("googleLinked")};
  return r.finish(out);
}

Json ProvidersStatusAnswer::toJson() const { return {{"appleLinked", appleLinked}, {"googleLinked", googleLinked}}; }

}  // namespace tw::protocol
