/*
 * Converts the sign-in and account messages to and from JSON. Nearly every type delegates to
 * readFields and writeFields over its kFields table. RegisterAnswer is read and written by hand,
 * because an immediate session's token members are merged into the same object as the registration
 * fields. The two credential variants are instantiated here for the header's extern declarations.
 */
#include "lib/protocol/auth.h"

#include "lib/protocol/json_fields.h"

namespace tw::protocol {

Decoded<User> User::fromJson(const Json& json) { return readFields<User>(json); }
Json User::toJson() const { return writeFields(*this); }

Decoded<TokenAnswer> TokenAnswer::fromJson(const Json& json) { return readFields<TokenAnswer>(json); }
Json TokenAnswer::toJson() const { return writeFields(*this); }

template <ErrorCode kPasswordCode>
Decoded<Credentials<kPasswordCode>> Credentials<kPasswordCode>::fromJson(const Json& json) {
  return readFields<Credentials>(json);
}
template <ErrorCode kPasswordCode>
Json Credentials<kPasswordCode>::toJson() const {
  return writeFields(*this);
}
// The member definitions live only in this file, so a Credentials with any other password code
// would fail to link.
template struct Credentials<ErrorCode::InvalidPassword>;
template struct Credentials<ErrorCode::InvalidCredentials>;

// The session's members stand beside the registration's, not under a key of their own: a
// server that signs the user in at once answers a token answer with two more members.
Decoded<RegisterAnswer> RegisterAnswer::fromJson(const Json& json) {
  ObjectReader r(json);
  RegisterAnswer out;
  out.verificationRequired = r.boolean("verificationRequired");
  out.email = r.string("email", kMaxEmailBytes);
  out.registrationProof = r.optionalString("registrationProof", kMaxTokenBytes);
  // If any of the three fields failed, finish builds the result from the reader, and the session
  // is never looked at.
  if (!r.ok()) return r.finish(std::move(out));
  // Only the presence of accessToken signals a session. The whole object is then read as a
  // TokenAnswer, so a bad token member fails the entire answer even when the registration fields
  // were fine. verificationRequired is not checked against it.
  if (json.contains("accessToken")) {
    auto session = TokenAnswer::fromJson(json);
    if (!session) return Unexpected{std::move(session).error()};
    out.session = std::move(session).value();
  }
  return out;
}

Json RegisterAnswer::toJson() const {
  // The session's object is the base, and the registration keys are set on top of it.
  // registrationProof is written only when present.
  Json json = session ? session->toJson() : Json::object();
  json["verificationRequired"] = verificationRequired;
  json["email"] = email;
  if (registrationProof) json["registrationProof"] = *registrationProof;
  return json;
}

Decoded<RefreshRequest> RefreshRequest::fromJson(const Json& json) { return readFields<RefreshRequest>(json); }
Json RefreshRequest::toJson() const { return writeFields(*this); }

Decoded<LogoutRequest> LogoutRequest::fromJson(const Json& json) { return readFields<LogoutRequest>(json); }
Json LogoutRequest::toJson() const { return writeFields(*this); }

Decoded<VerifyEmailRequest> VerifyEmailRequest::fromJson(const Json& json) {
  return readFields<VerifyEmailRequest>(json);
}
Json VerifyEmailRequest::toJson() const { return writeFields(*this); }

Decoded<EmailRequest> EmailRequest::fromJson(const Json& json) { return readFields<EmailRequest>(json); }
Json EmailRequest::toJson() const { return writeFields(*this); }

Decoded<ResetPasswordRequest> ResetPasswordRequest::fromJson(const Json& json) {
  return readFields<ResetPasswordRequest>(json);
}
Json ResetPasswordRequest::toJson() const { return writeFields(*this); }

Decoded<ChangePasswordRequest> ChangePasswordRequest::fromJson(const Json& json) {
  return readFields<ChangePasswordRequest>(json);
}
Json ChangePasswordRequest::toJson() const { return writeFields(*this); }

Decoded<ChangePasswordAnswer> ChangePasswordAnswer::fromJson(const Json& json) {
  return readFields<ChangePasswordAnswer>(json);
}
Json ChangePasswordAnswer::toJson() const { return writeFields(*this); }

Decoded<PasswordStatusAnswer> PasswordStatusAnswer::fromJson(const Json& json) {
  return readFields<PasswordStatusAnswer>(json);
}
Json PasswordStatusAnswer::toJson() const { return writeFields(*this); }

Decoded<ProvidersStatusAnswer> ProvidersStatusAnswer::fromJson(const Json& json) {
  return readFields<ProvidersStatusAnswer>(json);
}
Json ProvidersStatusAnswer::toJson() const { return writeFields(*this); }

}  // namespace tw::protocol
