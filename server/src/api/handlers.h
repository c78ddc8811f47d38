#pragma once
#include "api/services.h"

namespace tw::api {

Reply health(Services& s, Ctx& ctx);

// Sign-in, registration and e-mail flows
Reply register_account(Services& s, Ctx& ctx);
Reply login(Services& s, Ctx& ctx);
Reply refresh(Services& s, Ctx& ctx);
Reply logout(Services& s, Ctx& ctx);
Reply verify_email(Services& s, Ctx& ctx);
Reply resend_verification(Services& s, Ctx& ctx);
Reply forgot_password(Services& s, Ctx& ctx);
Reply reset_password(Services& s, Ctx& ctx);

// The signed-in account
Reply delete_account(Services& s, Ctx& ctx);
Reply password_status(Services& s, Ctx& ctx);
Reply change_password(Services& s, Ctx& ctx);
Reply providers_status(Services& s, Ctx& ctx);
Reply apple_sign_in(Services& s, Ctx& ctx);
Reply google_sign_in(Services& s, Ctx& ctx);
Reply apple_link(Services& s, Ctx& ctx);
Reply apple_unlink(Services& s, Ctx& ctx);

// Device sessions
Reply list_sessions(Services& s, Ctx& ctx);
Reply revoke_session(Services& s, Ctx& ctx);
Reply revoke_other_sessions(Services& s, Ctx& ctx);

Reply get_preferences(Services& s, Ctx& ctx);
Reply put_preferences(Services& s, Ctx& ctx);

Reply post_client_logs(Services& s, Ctx& ctx);

}  // namespace tw::api
