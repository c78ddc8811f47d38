#pragma once
// Error reports uploaded by clients, kept for the operators.
#include <cstdint>
#include <optional>
#include <string>

#include "server/src/store/db.h"

namespace tw::server::store {

using db::Connection;
using db::DbResult;

struct ClientLogRecord {
  std::optional<std::string> userId;
  std::string ip;
  std::string level;
  std::string scope;
  std::string message;
  std::optional<std::string> stack;
  std::optional<std::int64_t> clientTsMs;
  std::optional<std::string> platform;
  std::optional<std::string> appVersion;
  std::string clientKind;
  std::int64_t receivedAtMs = 0;
};

DbResult<void> insertClientLog(Connection& c, const ClientLogRecord& entry);
// Of one user, or of everyone.
DbResult<std::int64_t> countClientLogs(Connection& c, std::optional<std::string> userId);
DbResult<void> pruneClientLogs(Connection& c, std::int64_t olderThanMs);

}  // namespace tw::server::store
