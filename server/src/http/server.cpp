#include "server/src/http/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "lib/core/c_handle.h"
#include "lib/protocol/json.h"

namespace tw::server::http {
namespace {

std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t steadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Response protocolError(int status, std::string_view message) {
  Response r;
  r.status = status;
  using protocol::ErrorCode;
  ErrorCode code = status == 413   ? ErrorCode::PayloadTooLarge
                   : status == 408 ? ErrorCode::RequestTimeout
                   : status == 505 ? ErrorCode::HttpVersionNotSupported
                   : status == 500 ? ErrorCode::Internal
                                   : ErrorCode::BadRequest;
  r.body =
      protocol::dumpJson(protocol::ErrorBody{std::string(protocol::toString(code)), std::string(message)}.toJson());
  r.headers.set("Content-Type", "application/json; charset=utf-8");
  return r;
}

void setTimeouts(int fd, int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::string peerName(const sockaddr_storage& addr) {
  char host[INET6_ADDRSTRLEN] = {0};
  if (addr.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, host, sizeof host);
  } else if (addr.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, host, sizeof host);
  }
  return host;
}

}  // namespace

HttpServer::HttpServer(ServerOptions options, Handler handler, BodyLimit bodyLimit, Logger& log)
    : options_(std::move(options)), handler_(std::move(handler)), bodyLimit_(std::move(bodyLimit)), log_(log) {}

HttpServer::~HttpServer() { stop(); }

Result<void, std::string> HttpServer::start() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  addrinfo* found = nullptr;
  std::string portText = std::to_string(options_.port);
  if (int rc = getaddrinfo(options_.listen.c_str(), portText.c_str(), &hints, &found); rc != 0) {
    return Unexpected(std::string("invalid listen address ") + options_.listen + ": " + gai_strerror(rc));
  }
  CHandle<addrinfo, freeaddrinfo> addrs(found);
  UniqueFd fd(socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return Unexpected(std::string("socket: ") + std::strerror(errno));
  int one = 1;
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd.get(), found->ai_addr, found->ai_addrlen) != 0) {
    return Unexpected("cannot listen on " + options_.listen + ":" + portText + ": " + std::strerror(errno));
  }
  if (listen(fd.get(), 512) != 0) return Unexpected(std::string("listen: ") + std::strerror(errno));
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &len);
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                            : reinterpret_cast<sockaddr_in&>(bound).sin_port);

  epollFd_.reset(epoll_create1(EPOLL_CLOEXEC));
  wakeFd_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!epollFd_.valid() || !wakeFd_.valid()) return Unexpected(std::string("epoll: ") + std::strerror(errno));
  listenFd_ = std::move(fd);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listenFd_.get();
  epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, listenFd_.get(), &ev);
  ev.data.fd = wakeFd_.get();
  epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, wakeFd_.get(), &ev);

  started_ = true;
  poller_ = std::thread([this] { pollLoop(); });
  for (int i = 0; i < options_.workers; ++i) workers_.emplace_back([this] { workerLoop(); });
  return Ok{};
}

void HttpServer::stop() {
  if (!started_ || stopped_) return;
  stopped_ = true;
  stopping_ = true;
  std::uint64_t one = 1;
  (void)!write(wakeFd_.get(), &one, sizeof one);
  poller_.join();
  {
    // Requests already read into the queue are served; after that the workers exit.
    std::lock_guard lock(queueMutex_);
    queueClosed_ = true;
  }
  queueCv_.notify_all();
  for (auto& t : workers_) t.join();
  std::lock_guard lock(connsMutex_);
  conns_.clear();
}

void HttpServer::pollLoop() {
  epoll_event events[64];
  while (!stopping_) {
    int n = epoll_wait(epollFd_.get(), events, 64, 1000);
    for (int i = 0; i < n; ++i) {
      int fd = events[i].data.fd;
      if (fd == wakeFd_.get()) continue;
      if (fd == listenFd_.get()) {
        acceptAll();
        continue;
      }
      std::shared_ptr<Connection> conn;
      {
        std::lock_guard lock(connsMutex_);
        auto it = conns_.find(fd);
        if (it == conns_.end()) continue;
        conn = it->second;
        conn->busy = true;
      }
      {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(conn));
      }
      queueCv_.notify_one();
    }
    // Close keep-alive connections that have been idle too long.
    std::int64_t now = steadyMs();
    std::vector<std::shared_ptr<Connection>> idle;
    {
      std::lock_guard lock(connsMutex_);
      for (auto& [fd, conn] : conns_) {
        if (!conn->busy && now - conn->lastActiveMs > options_.idleTimeoutMs) idle.push_back(conn);
      }
    }
    for (auto& conn : idle) closeConnection(conn);
  }
  // Stopping: idle connections are closed now; busy ones are closed by their worker.
  epoll_ctl(epollFd_.get(), EPOLL_CTL_DEL, listenFd_.get(), nullptr);
  listenFd_.reset();
  std::vector<std::shared_ptr<Connection>> idle;
  {
    std::lock_guard lock(connsMutex_);
    for (auto& [fd, conn] : conns_) {
      if (!conn->busy) idle.push_back(conn);
    }
  }
  for (auto& conn : idle) closeConnection(conn);
}

void HttpServer::acceptAll() {
  while (true) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int raw = accept4(listenFd_.get(), reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
    if (raw < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN, or out of descriptors: try again on the next readiness event
    }
    auto conn = std::make_shared<Connection>();
    conn->fd.reset(raw);
    conn->peer = peerName(addr);
    conn->lastActiveMs = steadyMs();
    int one = 1;
    setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setTimeouts(raw, options_.ioTimeoutMs);
    std::lock_guard lock(connsMutex_);
    if (static_cast<int>(conns_.size()) >= options_.maxConnections) continue;  // closed by conn's destructor
    conns_[raw] = conn;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.fd = raw;
    epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, raw, &ev);
  }
}

void HttpServer::rearm(const std::shared_ptr<Connection>& conn) {
  std::lock_guard lock(connsMutex_);
  conn->busy = false;
  conn->lastActiveMs = steadyMs();
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  ev.data.fd = conn->fd.get();
  epoll_ctl(epollFd_.get(), EPOLL_CTL_MOD, conn->fd.get(), &ev);
}

void HttpServer::closeConnection(const std::shared_ptr<Connection>& conn) {
  std::lock_guard lock(connsMutex_);
  int fd = conn->fd.get();
  if (fd < 0) return;
  epoll_ctl(epollFd_.get(), EPOLL_CTL_DEL, fd, nullptr);
  conns_.erase(fd);
  conn->fd.reset();
}

void HttpServer::lingerClose(const std::shared_ptr<Connection>& conn) {
  int fd = conn->fd.get();
  if (fd >= 0) {
    shutdown(fd, SHUT_WR);
    setTimeouts(fd, 200);
    char sink[16 * 1024];
    std::size_t drained = 0;
    while (drained < 1024 * 1024) {
      ssize_t n = ::recv(fd, sink, sizeof sink, 0);
      if (n <= 0) break;
      drained += static_cast<std::size_t>(n);
    }
  }
  closeConnection(conn);
}

void HttpServer::workerLoop() {
  while (true) {
    std::shared_ptr<Connection> conn;
    {
      std::unique_lock lock(queueMutex_);
      queueCv_.wait(lock, [&] { return !queue_.empty() || queueClosed_; });
      if (queue_.empty()) return;
      conn = std::move(queue_.front());
      queue_.pop_front();
    }
    serve(conn);
  }
}

bool HttpServer::sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void HttpServer::writeResponse(Connection& conn, const Request* request, Response response, bool keepAlive,
                               std::int64_t startedUs) {
  bool head = request && request->method == "HEAD";
  std::string wire = serialize(response, keepAlive, head);
  sendAll(conn.fd.get(), wire);
  double ms = static_cast<double>(steadyUs() - startedUs) / 1000.0;
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.1fms", ms);
  std::string line;
  if (request) {
    line = request->method + " " + request->path + " " + std::to_string(response.status) + " " + duration;
  } else {
    line = "- - " + std::to_string(response.status) + " " + duration + " (" + conn.peer + ")";
  }
  log_.line(line);
}

void HttpServer::serve(const std::shared_ptr<Connection>& conn) {
  int fd = conn->fd.get();
  char chunk[16 * 1024];
  // Reads more bytes into the buffer; false on close, error or time-out.
  auto readMore = [&]() -> bool {
    while (true) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      conn->buffer.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
  };

  while (true) {
    if (conn->buffer.empty() && !readMore()) return closeConnection(conn);
    std::int64_t started = steadyUs();
    std::int64_t deadline = steadyMs() + options_.ioTimeoutMs;
    HeadResult head = parseHead(conn->buffer, options_.limits);
    while (head.state == ParseState::Incomplete) {
      if (steadyMs() > deadline || !readMore()) {
        if (!conn->buffer.empty() && !stopping_) {
          writeResponse(*conn, nullptr, protocolError(408, "request not received in time"), false, started);
          return lingerClose(conn);
        }
        return closeConnection(conn);
      }
      head = parseHead(conn->buffer, options_.limits);
    }
    if (head.state == ParseState::Error) {
      writeResponse(*conn, nullptr, protocolError(head.errorStatus, head.errorMessage), false, started);
      return lingerClose(conn);
    }
    Request& request = head.request;
    request.peer = conn->peer;
    std::size_t limit = bodyLimit_(request.method, request.path);
    if (head.contentLength > limit) {
      writeResponse(*conn, &request, protocolError(413, "request body larger than " + std::to_string(limit) + " bytes"),
                    false, started);
      return lingerClose(conn);
    }
    std::size_t total = head.headBytes + head.contentLength;
    if (head.expectContinue && conn->buffer.size() < total) {
      sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    while (conn->buffer.size() < total) {
      if (steadyMs() > deadline || !readMore()) {
        writeResponse(*conn, &request, protocolError(408, "request body not received in time"), false, started);
        return lingerClose(conn);
      }
    }
    request.body = conn->buffer.substr(head.headBytes, head.contentLength);
    conn->buffer.erase(0, total);

    Response response;
    try {
      response = handler_(request);
    } catch (const std::exception& e) {
      log_.line(std::string("error: unhandled exception in handler: ") + e.what());
      response = protocolError(500, "internal error");
    }
    bool keepAlive = head.keepAlive && !stopping_;
    writeResponse(*conn, &request, std::move(response), keepAlive, started);
    if (!keepAlive) return closeConnection(conn);
    // A pipelined request already in the buffer is served at once; otherwise wait in epoll.
    if (conn->buffer.empty()) return rearm(conn);
  }
}

}  // namespace tw::server::http
