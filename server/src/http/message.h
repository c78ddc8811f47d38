#pragma once
#include <cstddef>
#include <optional>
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

// What the server will read of a request whose head has arrived: decided before a body byte is
// read or "100 Continue" sent, so that whoever may not send a large body is never waited for.
struct Admission {
  std::size_t maxBody = 0;
  std::optional<Response> refusal;  // answered at once, the body left unread
};

std::string_view statusText(int status);

// Status line, headers (with Content-Length and Connection) and body.
std::string serialize(const Response& response, bool keepAlive, bool headOnly = false);

}  // namespace tw::server::http
