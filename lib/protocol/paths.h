/*
 * Names each endpoint's path as a constant, grouped by area, so that requests and routes use one
 * list of paths. Only the session path takes a parameter, and it is the only one with a builder.
 */
#pragma once
// Every endpoint's path, relative to the API base (which ends in "/api"). The server serves them
// below kApiRoot; a segment written ":name" is a path parameter, percent-encoded by the caller.
#include <string>
#include <string_view>

#include "lib/core/percent_encoding.h"

namespace tw::protocol::paths {

// The prefix the server mounts these under; none of the constants below include it.
inline constexpr std::string_view kApiRoot = "/api";

inline constexpr std::string_view kHealth = "/health";

inline constexpr std::string_view kAuthRegister = "/auth/register";
inline constexpr std::string_view kAuthLogin = "/auth/login";
inline constexpr std::string_view kAuthRefresh = "/auth/refresh";
inline constexpr std::string_view kAuthLogout = "/auth/logout";
inline constexpr std::string_view kAuthVerifyEmail = "/auth/verify-email";
inline constexpr std::string_view kAuthResendVerification = "/auth/resend-verification";
inline constexpr std::string_view kAuthForgotPassword = "/auth/forgot-password";
inline constexpr std::string_view kAuthResetPassword = "/auth/reset-password";
inline constexpr std::string_view kAuthApple = "/auth/apple";
inline constexpr std::string_view kAuthGoogle = "/auth/google";

inline constexpr std::string_view kAuthAccount = "/auth/account";
inline constexpr std::string_view kAuthPasswordStatus = "/auth/password-status";
inline constexpr std::string_view kAuthChangePassword = "/auth/change-password";
inline constexpr std::string_view kAuthProvidersStatus = "/auth/providers/status";
inline constexpr std::string_view kAuthAppleLink = "/auth/apple/link";
inline constexpr std::string_view kAuthAppleUnlink = "/auth/apple/unlink";

inline constexpr std::string_view kAuthSessions = "/auth/sessions";
// The pattern form, with its :sid parameter; authSession below builds a concrete path for the same
// route.
inline constexpr std::string_view kAuthSession = "/auth/sessions/:sid";
// Joins the collection path and the percent-encoded id, so authSession("s1") is
// "/auth/sessions/s1".
inline std::string authSession(std::string_view sid) { return std::string(kAuthSessions) + "/" + percentEncode(sid); }

inline constexpr std::string_view kMePreferences = "/me/preferences";

inline constexpr std::string_view kLedger = "/ledger";
inline constexpr std::string_view kLedgerImport = "/ledger/import";
inline constexpr std::string_view kLedgerClearAccountsTransactions = "/ledger/clear-accounts-transactions";

inline constexpr std::string_view kClientLogs = "/client/logs";

inline constexpr std::string_view kAdminHealth = "/admin/health";

}  // namespace tw::protocol::paths
