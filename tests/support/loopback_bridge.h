#pragma once
// Test-only: the test host's network, sending every request of the front end as real HTTP to a
// server on loopback and recording what the server answered. A request that gets no answer (the
// server is down) fails in transport, as the desktop bridge reports it.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/platform/fake_platform.h"
#include "server/tests/support/http_client.h"

namespace tw::testing {

class LoopbackBridge {
 public:
  struct Seen {
    std::string method;
    std::string path;
    int status;
    std::string contentEncoding;  // of the request as it left
  };

  LoopbackBridge(FakeHost& platform, std::uint16_t port) : client_("127.0.0.1", port) {
    platform.setNetwork([this](const HttpRequest& request) { return forward(request); });
  }
  // Runs before a PUT is forwarded: another device may write first.
  std::function<void()> beforePut;
  // What the host does to a request before it leaves (the desktop shell's body compression).
  std::function<void(HttpRequest&)> outgoing;
  // Sends a request and answers it, in place of the plain client (to interfere with it).
  std::function<server::testing::HttpResult(server::testing::HttpClient&, const std::string& method,
                                            const std::string& target, const std::string& body,
                                            const server::testing::Headers& headers)>
      send;

  void retarget(std::uint16_t port) { client_ = server::testing::HttpClient("127.0.0.1", port); }
  const std::vector<Seen>& seen() const { return seen_; }
  // Requests to a path ending in `suffix`, answered with `status` (0: any).
  std::size_t count(const std::string& method, const std::string& suffix, int status = 0) const {
    return static_cast<std::size_t>(std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) {
      return s.method == method && s.path.ends_with(suffix) && (status == 0 || s.status == status);
    }));
  }

 private:
  FakeHost::FakeAnswer forward(const HttpRequest& given) {
    // A copy only for a host that changes the request: a ledger's body is tens of megabytes.
    std::optional<HttpRequest> changed;
    if (outgoing) outgoing(changed.emplace(given));
    const HttpRequest& request = changed ? *changed : given;
    const std::string target = request.url.substr(request.url.find("/api"));
    if (request.method == "PUT" && beforePut) beforePut();
    server::testing::Headers headers;
    for (const auto& [name, value] : request.headers) headers.emplace_back(name, value);
    const server::testing::HttpResult result = send ? send(client_, request.method, target, request.body, headers)
                                                    : client_.request(request.method, target, request.body, headers);
    seen_.push_back(
        {request.method, target, result.status, std::string(request.headers.get("Content-Encoding").value_or(""))});
    if (result.status == 0) return FakeHost::unreachable();
    FakeHost::FakeAnswer answer;
    answer.status = result.status;
    answer.headers = result.headers;
    answer.body = result.body;
    return answer;
  }

  server::testing::HttpClient client_;
  std::vector<Seen> seen_;
};

}  // namespace tw::testing
