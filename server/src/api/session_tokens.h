#pragma once
// Issuing sessions and one-time e-mail tokens: shared by every flow that signs a user in.

#include "api/services.h"
#include "store/records.h"

namespace tw::api {

json user_json(const store::UserRecord& user);

// Creates a session for `user`, labelled with the request's device headers, and answers the
// token answer {accessToken, refreshToken, user}.
Result<json, ApiError> open_session(Services& s, db::Connection& conn, const store::UserRecord& user, const Ctx& ctx);

// Gives administrator rights to a user whose address the operator listed.
Result<void, ApiError> apply_admin_list(Services& s, db::Connection& conn, store::UserRecord& user);

inline constexpr const char* kPurposeVerify = "verify_email";
inline constexpr const char* kPurposeReset = "password_reset";

// Stores a fresh one-time token and queues the e-mail carrying its link.
Result<void, ApiError> send_token_mail(Services& s, db::Connection& conn, const store::UserRecord& user,
                                     const char* purpose, std::int64_t now_ms);

}  // namespace tw::api
