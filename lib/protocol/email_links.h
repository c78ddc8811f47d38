#pragma once
// The links of the verification and password-reset e-mails. The server writes them as
// <public address><route>?token=<token>; the front end has the same routes; and the desktop shell
// opens `tallywise://verify-email?token=…` and `tallywise://reset-password?token=…`, which the
// server's own page offers when it serves no front end. One place decides what a link may hold,
// so that nothing that arrives from outside (a browser, a mail program) reaches the page unless
// it is exactly such a link.
#include <optional>
#include <string>
#include <string_view>

namespace tw::protocol {

enum class EmailLinkKind { VerifyEmail, ResetPassword };

inline constexpr std::string_view kVerifyEmailRoute = "/verify-email";
inline constexpr std::string_view kResetPasswordRoute = "/reset-password";
inline constexpr std::string_view kAppLinkScheme = "tallywise";
// Tokens are URL-safe Base64 (A–Z, a–z, 0–9, "-", "_"); a link never needs more than this.
inline constexpr std::size_t kMaxEmailLinkTokenLength = 256;

std::string_view emailLinkRoute(EmailLinkKind kind);
// The kind whose route is exactly `path`.
std::optional<EmailLinkKind> emailLinkKindForRoute(std::string_view path);
bool isEmailLinkToken(std::string_view token);

// "<route>?token=<token>", the front end's route with its parameter; the token must pass
// isEmailLinkToken, so it needs no encoding.
std::string emailLinkPath(EmailLinkKind kind, std::string_view token);
// "tallywise://verify-email?token=…" or "tallywise://reset-password?token=…".
std::string appLinkUri(EmailLinkKind kind, std::string_view token);

// The front end's route for an application link, or nothing for anything else. Strict: the scheme
// (in any case), then "//", one of the two names with at most one "/" after it, then a query
// that is exactly one `token` parameter of the token alphabet; no user, port, fragment, other
// parameter or percent-escape.
std::optional<std::string> routeForAppLink(std::string_view uri);

}  // namespace tw::protocol
