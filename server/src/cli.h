#pragma once
#include <cstdint>
#include <optional>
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
// The public address of a server listening on loopback (http://localhost:PORT for 127.0.0.1 and
// "localhost", the address itself for the rest of 127.0.0.0/8 and ::1); nothing for any other
// listen address, which needs --public-url.
std::optional<std::string> loopbackPublicUrl(const std::string& listen, std::uint16_t port);
// Parses the command line; the error says which option was wrong.
Result<ServerConfig, std::string> parseCommandLine(const std::vector<std::string>& args);

}  // namespace tw::server
