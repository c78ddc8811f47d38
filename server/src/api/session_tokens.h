#pragma once
// Issuing sessions and one-time e-mail tokens: shared by every flow that signs a user in.
#include <string>

#include "lib/protocol/auth.h"
#include "lib/protocol/sessions.h"
#include "server/src/api/services.h"
#include "server/src/store/users.h"

namespace tw::server::api {

protocol::User userAnswer(const store::UserRecord& user);

// The request's header cleaned for storage: valid UTF-8 without control characters, at most
// `maxChars` code points ("" when absent).
std::string headerText(const http::Request& request, std::string_view name, std::size_t maxChars);

// Creates a session for `user`, labelled with the request's device headers, and answers its
// tokens. Inside a transaction use startSession(), whose failure rolls the transaction back.
db::DbResult<protocol::TokenAnswer> startSession(Services& s, db::Connection& conn, const store::UserRecord& user,
                                                 const Call& call);
Result<protocol::TokenAnswer, ApiError> openSession(Services& s, db::Connection& conn, const store::UserRecord& user,
                                                    const Call& call);

// Gives administrator rights to a user whose verified address the operator listed.
Result<void, ApiError> applyAdminList(Services& s, db::Connection& conn, store::UserRecord& user);

// What a token mail needs of the configuration, copied so that it can be written after the
// request (and the application) is gone.
struct TokenMailSettings {
  std::string publicUrl;
  std::int64_t verifyTtlMs = 0;
  std::int64_t resetTtlMs = 0;
};
TokenMailSettings tokenMailSettings(const AppConfig& config);

// Stores a fresh one-time token and answers the e-mail carrying its link.
db::DbResult<mail::MailMessage> issueTokenMail(db::Connection& conn, const TokenMailSettings& settings,
                                               const store::UserRecord& user, const char* purpose, std::int64_t nowMs);

// issueTokenMail(), then queues the mail.
Result<void, ApiError> sendTokenMail(Services& s, db::Connection& conn, const store::UserRecord& user,
                                     const char* purpose, std::int64_t nowMs);

// Queues a token mail for the user with this address, if `wanted` says they should get one; the
// lookup and the token happen on the mail thread, so the caller answers at once either way.
void sendTokenMailLater(Services& s, const std::string& email, const char* purpose, std::int64_t nowMs,
                        bool (*wanted)(const store::UserRecord&));

}  // namespace tw::server::api
