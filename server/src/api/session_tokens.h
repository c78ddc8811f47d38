#pragma once
// Issuing sessions and one-time e-mail tokens: shared by every flow that signs a user in.

#include "server/src/api/services.h"
#include "server/src/store/records.h"

namespace tw::server::api {

json userJson(const store::UserRecord& user);

// Creates a session for `user`, labelled with the request's device headers, and answers the
// token answer {accessToken, refreshToken, user}.
Result<json, ApiError> openSession(Services& s, db::Connection& conn, const store::UserRecord& user, const Ctx& ctx);

// Gives administrator rights to a user whose address the operator listed.
Result<void, ApiError> applyAdminList(Services& s, db::Connection& conn, store::UserRecord& user);

inline constexpr const char* kPurposeVerify = "verify_email";
inline constexpr const char* kPurposeReset = "password_reset";

// Stores a fresh one-time token and queues the e-mail carrying its link.
Result<void, ApiError> sendTokenMail(Services& s, db::Connection& conn, const store::UserRecord& user,
                                     const char* purpose, std::int64_t nowMs);

}  // namespace tw::server::api
