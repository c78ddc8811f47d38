#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "server/src/http/message.h"

namespace tw::server::http {

struct ParseLimits {
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxHeaders = 100;
  std::size_t maxTargetBytes = 8 * 1024;
};

enum class ParseState { Incomplete, Complete, Error };

// The request line and headers of one request at the front of a connection's buffer.
struct HeadResult {
  ParseState state = ParseState::Incomplete;
  Request request;            // without body
  std::size_t headBytes = 0;  // bytes of request line and headers, blank line included
  std::size_t contentLength = 0;
  bool keepAlive = true;
  bool expectContinue = false;
  int errorStatus = 0;
  std::string errorMessage;
};

HeadResult parseHead(std::string_view buffer, const ParseLimits& limits);

// A whole request (head and body) at the front of the buffer: what the connection loop does,
// minus the socket. Used by the fuzz target and tests.
struct RequestResult {
  ParseState state = ParseState::Incomplete;
  Request request;
  std::size_t consumed = 0;
  bool keepAlive = true;
  int errorStatus = 0;
  std::string errorMessage;
};

RequestResult parseRequest(std::string_view buffer, const ParseLimits& limits, std::size_t maxBody);

}  // namespace tw::server::http
