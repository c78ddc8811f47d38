/*
 * A blocking HTTP/1.1 client that keeps one TCP connection open between requests. request builds
 * the whole request as text, connects only when no socket is open, sends it and parses the reply
 * through readResponse. buffer_ is shared across calls, so bytes read past the end of one response
 * stay there for the next. A failed send or an empty reply closes the socket and tries once more
 * on a new connection. rawExchange uses a separate client, so this client's socket and buffer are
 * never touched.
 */
#include "server/tests/support/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>

#include "server/src/core/text.h"

namespace tw::server::testing {

bool HttpClient::connect() {
  // Clearing buffer_ drops leftover bytes from the old connection, which would otherwise be parsed
  // as the start of the next response.
  fd_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  buffer_.clear();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_);
  inet_pton(AF_INET, host_.c_str(), &addr.sin_addr);
  // With this 10-second receive timeout, a silent server makes recv in readResponse fail instead
  // of blocking forever; the request then ends with status 0.
  timeval tv{10, 0};
  setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  int one = 1;
  setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // Leaving fd_ invalid makes the next request try connect() again.
    fd_.reset();
    return false;
  }
  return true;
}

HttpResult HttpClient::post(const std::string& target, const nlohmann::json& body, const Headers& headers) {
  Headers all = headers;
  all.emplace_back("Content-Type", "application/json");
  return request("POST", target, body.dump(), all);
}

HttpResult HttpClient::request(const std::string& method, const std::string& target, const std::string& body,
                               const Headers& headers) {
  std::string wire = method + " " + target + " HTTP/1.1\r\nHost: " + host_ + "\r\n";
  for (const auto& [k, v] : headers) wire += k + ": " + v + "\r\n";
  // A POST or PUT with no body still sends "Content-Length: 0", so those requests always state
  // their body length.
  if (!body.empty() || method == "POST" || method == "PUT")
    wire += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  wire += "\r\n" + body;
  // One retry on a fresh connection covers a keep-alive connection the server has closed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!fd_.valid() && !connect()) return HttpResult{};
    bool sent = ::send(fd_.get(), wire.data(), wire.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(wire.size());
    if (sent) {
      HttpResult r = readResponse(method);
      // Status 0 means no complete response arrived (closed, reset or timed out), so it is handled
      // like a failed send.
      if (r.status != 0) return r;
    }
    fd_.reset();
  }
  return HttpResult{};
}

HttpResult HttpClient::readResponse(const std::string& method) {
  HttpResult r;
  char chunk[16384];
  auto fill = [&]() {
    ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  };
  std::size_t end;
  // buffer_ may already hold the whole head from an earlier read, in which case recv is not
  // called.
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return HttpResult{};
  }
  std::string head = buffer_.substr(0, end);
  // The +4 also removes the blank line, so buffer_ now starts at the body.
  buffer_.erase(0, end + 4);
  auto lineEnd = head.find("\r\n");
  std::string statusLine = head.substr(0, lineEnd);
  if (statusLine.size() < 12) return HttpResult{};
  // In "HTTP/1.1 200 OK" the code starts at index 9, and the size check above ensures all three
  // digits are there.
  r.status = std::stoi(statusLine.substr(9, 3));
  std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    auto eol = head.find("\r\n", pos);
    if (eol == std::string::npos) eol = head.size();
    std::string line = head.substr(pos, eol - pos);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      r.headers.add(line.substr(0, colon), std::string(trimAscii(line.substr(colon + 1))));
    }
    pos = eol + 2;
  }
  std::size_t length = 0;
  // Without a Content-Length the body is taken as empty, and nothing is read until the connection
  // closes.
  if (auto value = r.headers.get("content-length")) length = std::stoul(std::string(*value));
  if (method == "HEAD" || r.status == 204 || r.status == 304 || r.status == 100) length = 0;
  while (buffer_.size() < length) {
    if (!fill()) return HttpResult{};
  }
  r.body = buffer_.substr(0, length);
  buffer_.erase(0, length);
  // A 100 response is interim, so the final response is read next from the same connection.
  if (r.status == 100) return readResponse(method);
  // Closing here makes the next request reconnect instead of failing its first send.
  if (r.header("connection") == "close") fd_.reset();
  return r;
}

std::string HttpClient::rawExchange(const std::string& bytes, int timeoutMs) {
  HttpClient fresh(host_, port_);
  if (!fresh.connect()) return std::string();
  ::send(fresh.fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char chunk[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fresh.fd_.get(), POLLIN, 0};
    // The remaining time is computed again each round, and a negative value is passed to poll as
    // 0.
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    // poll returns 0 on timeout and a negative value on error; both end the read.
    if (poll(&p, 1, left > 0 ? left : 0) <= 0) break;
    ssize_t n = ::recv(fresh.fd_.get(), chunk, sizeof chunk, 0);
    if (n <= 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace tw::server::testing
