#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "http/message.h"

namespace tw::http {

struct ParseLimits {
  std::size_t max_header_bytes = 16 * 1024;
  std::size_t max_headers = 100;
  std::size_t max_target_bytes = 8 * 1024;
};

enum class ParseState { incomplete, complete, error };

// The request line and headers of one request at the front of a connection's buffer.
struct HeadResult {
  ParseState state = ParseState::incomplete;
  Request request;            // without body
  std::size_t head_bytes = 0;  // bytes of request line and headers, blank line included
  std::size_t content_length = 0;
  bool keep_alive = true;
  bool expect_continue = false;
  int error_status = 0;
  std::string error_message;
};

HeadResult parse_head(std::string_view buffer, const ParseLimits& limits);

// A whole request (head and body) at the front of the buffer: what the connection loop does,
// minus the socket. Used by the fuzz target and tests.
struct RequestResult {
  ParseState state = ParseState::incomplete;
  Request request;
  std::size_t consumed = 0;
  bool keep_alive = true;
  int error_status = 0;
  std::string error_message;
};

RequestResult parse_request(std::string_view buffer, const ParseLimits& limits, std::size_t max_body);

}  // namespace tw::http
