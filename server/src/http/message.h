#pragma once
#include <string>
#include <string_view>

#include "lib/core/http_headers.h"

namespace tw::server::http {

struct Request {
  std::string method;
  std::string target;  // as sent: path and query, still percent-encoded
  std::string path;    // the target without its query, still percent-encoded
  std::string query;
  int minorVersion = 1;
  HttpHeaders headers;
  std::string body;
  std::string peer;  // remote address, for rate limits and logs
};

struct Response {
  int status = 200;
  HttpHeaders headers;
  std::string body;
};

std::string_view statusText(int status);

// Status line, headers (with Content-Length and Connection) and body.
std::string serialize(const Response& response, bool keepAlive, bool headOnly = false);

}  // namespace tw::server::http
