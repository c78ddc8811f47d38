/*
 * Declares each endpoint handler. Each takes the shared Services and the Call, and answers a
 * Reply. Bodies arrive already decoded into their protocol request types. Handlers for a signed-in
 * user get the Session by reference, while logout and postClientLogs get a pointer to it. Apple
 * and Google sign-in and Apple linking get no decoded body type.
 */
#pragma once
// Every endpoint's handler; server/src/api/app.cpp routes to them with their policy.
#include <optional>
#include <string>

#include "lib/protocol/auth.h"
#include "lib/protocol/client_logs.h"
#include "lib/protocol/ledger.h"
#include "lib/protocol/preferences.h"
#include "server/src/api/services.h"

namespace tw::server::api {

// health shares one database ping among concurrent callers through the probe; adminHealth pings on
// every call and also reports the database name and whether the mailer delivers.
Reply health(Services& s, const Call& call);
Reply adminHealth(Services& s, const Call& call);

// Sign-in, registration and e-mail flows
Reply registerAccount(Services& s, const Call& call, const protocol::RegisterRequest& body);
Reply login(Services& s, const Call& call, const protocol::LoginRequest& body);
Reply refresh(Services& s, const Call& call, const protocol::RefreshRequest& body);
// The session is passed by pointer here, not by reference as in the signed-in handlers below.
Reply logout(Services& s, const Call& call, const Session* session, const protocol::LogoutRequest& body);
Reply verifyEmail(Services& s, const Call& call, const protocol::VerifyEmailRequest& body);
Reply resendVerification(Services& s, const Call& call, const protocol::EmailRequest& body);
Reply forgotPassword(Services& s, const Call& call, const protocol::EmailRequest& body);
Reply resetPassword(Services& s, const Call& call, const protocol::ResetPasswordRequest& body);
Reply appleSignIn(Services& s, const Call& call);
Reply googleSignIn(Services& s, const Call& call);

// The signed-in account
Reply deleteAccount(Services& s, const Call& call, const Session& session);
Reply passwordStatus(Services& s, const Call& call, const Session& session);
Reply changePassword(Services& s, const Call& call, const Session& session,
                     const protocol::ChangePasswordRequest& body);
Reply providersStatus(Services& s, const Call& call, const Session& session);
Reply appleLink(Services& s, const Call& call);
Reply appleUnlink(Services& s, const Call& call, const Session& session);

// Device sessions
Reply listSessions(Services& s, const Call& call, const Session& session);
Reply revokeSession(Services& s, const Call& call, const Session& session);
Reply revokeOtherSessions(Services& s, const Call& call, const Session& session);

Reply getPreferences(Services& s, const Call& call, const Session& session);
Reply putPreferences(Services& s, const Call& call, const Session& session,
                     const protocol::PutPreferencesRequest& body);

// The ledger snapshot
Reply getLedger(Services& s, const Call& call, const Session& session);
// The body is non-const because the handler moves the snapshot text out of it to read and store
// the ledger; importLedger does the same.
Reply putLedger(Services& s, const Call& call, const Session& session, protocol::PutLedgerRequest& body);
Reply importLedger(Services& s, const Call& call, const Session& session, protocol::ImportLedgerRequest& body);
Reply clearLedgerAccountsTransactions(Services& s, const Call& call, const Session& session,
                                      const protocol::ClearLedgerRequest& body);

// As with logout, the session is a pointer, so uploads are handled whether or not a session is
// passed.
Reply postClientLogs(Services& s, const Call& call, const Session* session, const protocol::ClientLogsRequest& body);

}  // namespace tw::server::api
