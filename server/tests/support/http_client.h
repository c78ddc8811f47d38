#pragma once
// Test-only: a blocking HTTP/1.1 client with keep-alive, for tests and the load benchmark.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/core/http_headers.h"
#include "lib/protocol/errors.h"
#include "server/src/core/unique_fd.h"

namespace tw::server::testing {

struct HttpResult {
  int status = 0;  // 0: no answer (connection failed or closed)
  HttpHeaders headers;
  std::string body;

  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  // The value of the header ("" when absent).
  std::string header(std::string_view name) const { return std::string(headers.get(name).value_or("")); }
  std::string code() const { return protocol::ErrorBody::fromJson(json()).code.value_or(""); }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
 public:
  HttpClient(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

  HttpResult request(const std::string& method, const std::string& target, const std::string& body = "",
                     const Headers& headers = {});
  HttpResult get(const std::string& target, const Headers& headers = {}) { return request("GET", target, "", headers); }
  HttpResult post(const std::string& target, const nlohmann::json& body, const Headers& headers = {});
  // Sends raw bytes on a fresh connection and answers everything received until the server
  // closes it or `timeoutMs` passes.
  std::string rawExchange(const std::string& bytes, int timeoutMs = 3000);

 private:
  bool connect();
  HttpResult readResponse(const std::string& method);

  std::string host_;
  std::uint16_t port_;
  UniqueFd fd_;
  std::string buffer_;
};

}  // namespace tw::server::testing
