#pragma once
#include "server/src/api/services.h"

namespace tw::server::api {

Reply health(Services& s, Ctx& ctx);

// Sign-in, registration and e-mail flows
Reply registerAccount(Services& s, Ctx& ctx);
Reply login(Services& s, Ctx& ctx);
Reply refresh(Services& s, Ctx& ctx);
Reply logout(Services& s, Ctx& ctx);
Reply verifyEmail(Services& s, Ctx& ctx);
Reply resendVerification(Services& s, Ctx& ctx);
Reply forgotPassword(Services& s, Ctx& ctx);
Reply resetPassword(Services& s, Ctx& ctx);

// The signed-in account
Reply deleteAccount(Services& s, Ctx& ctx);
Reply passwordStatus(Services& s, Ctx& ctx);
Reply changePassword(Services& s, Ctx& ctx);
Reply providersStatus(Services& s, Ctx& ctx);
Reply appleSignIn(Services& s, Ctx& ctx);
Reply googleSignIn(Services& s, Ctx& ctx);
Reply appleLink(Services& s, Ctx& ctx);
Reply appleUnlink(Services& s, Ctx& ctx);

// Device sessions
Reply listSessions(Services& s, Ctx& ctx);
Reply revokeSession(Services& s, Ctx& ctx);
Reply revokeOtherSessions(Services& s, Ctx& ctx);

Reply getPreferences(Services& s, Ctx& ctx);
Reply putPreferences(Services& s, Ctx& ctx);

Reply postClientLogs(Services& s, Ctx& ctx);

}  // namespace tw::server::api
