/*
 * Builds and checks the links of the verification and reset e-mails. Routes map to kinds and back,
 * tokens are checked against a URL-safe alphabet, and paths and app URIs are put together from a
 * kind and a token. routeForAppLink works the other way: it takes an incoming URI only when its
 * scheme, route name and token pass the same checks, and then builds the path again from those
 * pieces instead of passing the input on.
 */
#include "lib/protocol/email_links.h"

#include "lib/core/ascii.h"

namespace tw::protocol {

std::string_view emailLinkRoute(EmailLinkKind kind) {
  // There are only two kinds, so every kind but VerifyEmail maps to the reset route.
  return kind == EmailLinkKind::VerifyEmail ? kVerifyEmailRoute : kResetPasswordRoute;
}

std::optional<EmailLinkKind> emailLinkKindForRoute(std::string_view path) {
  if (path == kVerifyEmailRoute) return EmailLinkKind::VerifyEmail;
  if (path == kResetPasswordRoute) return EmailLinkKind::ResetPassword;
  return std::nullopt;
}

bool isEmailLinkToken(std::string_view token) {
  if (token.empty() || token.size() > kMaxEmailLinkTokenLength) return false;
  for (char c : token) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string emailLinkPath(EmailLinkKind kind, std::string_view token) {
  return std::string(emailLinkRoute(kind)) + "?token=" + std::string(token);
}

std::string appLinkUri(EmailLinkKind kind, std::string_view token) {
  return std::string(kAppLinkScheme) + ":/" + emailLinkPath(kind, token);
}

std::optional<std::string> routeForAppLink(std::string_view uri) {
  const std::string_view scheme = kAppLinkScheme;
  // Only the scheme is compared without regard to case; "://", the route name and "token=" must
  // match exactly.
  if (uri.size() < scheme.size() + 3 || toLowerAscii(std::string(uri.substr(0, scheme.size()))) != scheme ||
      uri.substr(scheme.size(), 3) != "://") {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(scheme.size() + 3);
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view name = rest.substr(0, question);
  // One trailing slash is allowed, so "verify-email/?token=x" and "verify-email?token=x" both name
  // the verify route; with two slashes the route lookup fails.
  if (name.ends_with('/')) name.remove_suffix(1);
  const auto kind = emailLinkKindForRoute("/" + std::string(name));
  if (!kind) return std::nullopt;
  const std::string_view query = rest.substr(question + 1);
  constexpr std::string_view kParameter = "token=";
  if (!query.starts_with(kParameter)) return std::nullopt;
  const std::string_view token = query.substr(kParameter.size());
  // Anything after the token ("&", "#", "%") is outside the alphabet and refuses the link.
  if (!isEmailLinkToken(token)) return std::nullopt;
  // The path is rebuilt from the kind and the checked token, so no other byte of the input reaches
  // the result.
  return emailLinkPath(*kind, token);
}

}  // namespace tw::protocol
