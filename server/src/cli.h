#pragma once
#include <string>
#include <vector>

#include "api/config.h"
#include "lib/core/result.h"
#include "http/server.h"
#include "mail/message.h"

namespace tw {

struct ServerConfig {
  http::ServerOptions http;
  api::AppConfig app;
  mail::SmtpSettings smtp;
  std::string data_dir;
  std::string postgres;
  bool help = false;
};

std::string usage();
// Parses the command line; the error says which option was wrong.
Result<ServerConfig, std::string> parse_command_line(const std::vector<std::string>& args);

}  // namespace tw
