#pragma once
// Every attempt to send mail, per user (the administration console lists them).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/src/store/db.h"

namespace tw::server::store {

using db::Connection;
using db::DbResult;

struct EmailLogRecord {
  std::string id;
  std::optional<std::string> userId;
  std::string toAddress;
  std::string kind;    // "verify_email", "password_reset", "password_changed"
  std::string status;  // "sent", "logged_no_smtp", "failed"
  std::int64_t createdAtMs = 0;
  std::optional<std::string> messageId;
  std::optional<std::string> error;
};

DbResult<void> insertEmailLog(Connection& c, const EmailLogRecord& entry);
// The newest first.
DbResult<std::vector<EmailLogRecord>> listEmailLog(Connection& c, std::string_view userId, std::int64_t limit);

}  // namespace tw::server::store
