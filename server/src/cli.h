#pragma once
#include <string>
#include <vector>

#include "lib/core/result.h"
#include "server/src/api/config.h"
#include "server/src/auth/password.h"
#include "server/src/http/server.h"
#include "server/src/mail/message.h"

namespace tw::server {

struct ServerConfig {
  http::ServerOptions http;
  api::AppConfig app;
  mail::SmtpSettings smtp;
  auth::HashingLimits hashing;
  std::string dataDir;
  std::string postgres;
  bool help = false;
};

std::string usage();
// Parses the command line; the error says which option was wrong.
Result<ServerConfig, std::string> parseCommandLine(const std::vector<std::string>& args);

}  // namespace tw::server
