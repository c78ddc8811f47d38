#include "server/src/http/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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

constexpr std::uint32_t kReadable = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
constexpr std::uint32_t kWritable = EPOLLOUT | EPOLLONESHOT;
constexpr int kTickMs = 100;         // granularity of the time limits
constexpr int kDrainMs = 200;        // how long an error answer waits for the client to stop sending
constexpr int kAcceptPauseMs = 100;  // accepting rests this long when no descriptor can be freed
constexpr std::size_t kMaxDrain = 1024 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kReadPerEvent = 256 * 1024;  // then other connections get their turn
// Descriptors kept back from connections for the store, mail, logs and the server's own use.
constexpr std::size_t kDescriptorReserve = 64;

std::size_t connectionCapacity(int maxConnections) {
  std::size_t cap = static_cast<std::size_t>(std::max(maxConnections, 1));
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    std::size_t fds = static_cast<std::size_t>(limit.rlim_cur);
    std::size_t usable = fds > 2 * kDescriptorReserve ? fds - kDescriptorReserve : fds / 2;
    cap = std::min(cap, std::max<std::size_t>(usable, 1));
  }
  return cap;
}

// Sends without blocking; the number of bytes that left (all of them, some, or none).
// `failed` tells a connection that is gone from one whose send buffer is full.
std::size_t sendSome(int fd, std::string_view data, bool* failed = nullptr) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && failed && errno != EAGAIN && errno != EWOULDBLOCK) *failed = true;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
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
  capacity_ = connectionCapacity(options_.maxConnections);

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
  // The loop ends once every connection is closed: requests already arriving are read, served
  // and answered with "Connection: close".
  poller_.join();
  {
    std::lock_guard lock(queueMutex_);
    queueClosed_ = true;
  }
  queueCv_.notify_all();
  for (auto& t : workers_) t.join();
  conns_.clear();
  std::lock_guard lock(postedMutex_);
  posted_.clear();
}

void HttpServer::pollLoop() {
  epoll_event events[128];
  std::int64_t nextTick = steadyMs() + kTickMs;
  std::int64_t stopDeadline = 0;
  while (true) {
    if (stopping_) {
      std::int64_t now = steadyMs();
      if (stopDeadline == 0) {
        stopDeadline = now + std::max(options_.ioTimeoutMs, options_.bodyGraceMs) + 1000;
        if (listenFd_.valid()) {
          epoll_ctl(epollFd_.get(), EPOLL_CTL_DEL, listenFd_.get(), nullptr);
          listenFd_.reset();
        }
        checkTimers(now);  // closes the idle connections at once
      }
      if (conns_.empty() || now > stopDeadline) break;
    }
    int timeout = static_cast<int>(std::max<std::int64_t>(0, nextTick - steadyMs()));
    int n = epoll_wait(epollFd_.get(), events, 128, timeout);
    for (int i = 0; i < n; ++i) {
      int fd = events[i].data.fd;
      if (fd == wakeFd_.get()) {
        std::uint64_t count;
        (void)!read(wakeFd_.get(), &count, sizeof count);
        std::vector<ConnectionPtr> posted;
        {
          std::lock_guard lock(postedMutex_);
          posted.swap(posted_);
        }
        for (auto& conn : posted) onPosted(conn);
        continue;
      }
      if (fd == listenFd_.get()) {
        acceptAll();
        continue;
      }
      auto it = conns_.find(fd);
      if (it == conns_.end()) continue;
      ConnectionPtr conn = it->second;
      bool writing;
      {
        std::lock_guard lock(conn->mutex);
        writing = conn->phase == Phase::Writing;
      }
      if (writing) {
        onWritable(conn);
      } else {
        onReadable(conn);
      }
    }
    std::int64_t now = steadyMs();
    if (now >= nextTick) {
      checkTimers(now);
      nextTick = now + kTickMs;
    }
  }
}

void HttpServer::arm(const Connection& conn, std::uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = conn.fd.get();
  epoll_ctl(epollFd_.get(), EPOLL_CTL_MOD, conn.fd.get(), &ev);
}

void HttpServer::post(ConnectionPtr conn) {
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(conn));
  }
  std::uint64_t one = 1;
  (void)!write(wakeFd_.get(), &one, sizeof one);
}

void HttpServer::pauseAccepting(std::int64_t now) {
  if (acceptPaused_ || !listenFd_.valid()) return;
  acceptPaused_ = true;
  resumeAcceptAtMs_ = now + kAcceptPauseMs;
  epoll_event ev{};
  ev.data.fd = listenFd_.get();
  epoll_ctl(epollFd_.get(), EPOLL_CTL_MOD, listenFd_.get(), &ev);
}

void HttpServer::resumeAccepting() {
  if (!acceptPaused_ || !listenFd_.valid()) return;
  acceptPaused_ = false;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listenFd_.get();
  epoll_ctl(epollFd_.get(), EPOLL_CTL_MOD, listenFd_.get(), &ev);
}

bool HttpServer::evictIdle(const std::string* peer, std::size_t count) {
  std::vector<std::pair<std::int64_t, ConnectionPtr>> idle;
  for (auto& [fd, conn] : conns_) {
    if (peer && conn->peer != *peer) continue;
    std::lock_guard lock(conn->mutex);
    if (conn->phase == Phase::Idle && conn->in.empty()) idle.emplace_back(conn->sinceMs, conn);
  }
  if (idle.empty()) return false;
  count = std::min(count, idle.size());
  std::partial_sort(idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(count), idle.end(),
                    [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < count; ++i) closeConnection(idle[i].second);
  return true;
}

bool HttpServer::admit(const std::string& peer) {
  if (options_.maxConnectionsPerAddress > 0) {
    auto it = perAddress_.find(peer);
    if (it != perAddress_.end() && it->second >= options_.maxConnectionsPerAddress && !evictIdle(&peer, 1)) {
      return false;
    }
  }
  return true;
}

void HttpServer::acceptAll() {
  while (!stopping_ && !acceptPaused_) {
    // Near the limit, the connections idle longest make room; with none idle, accepting rests
    // (clients wait in the listen backlog) instead of failing for every waiting connection.
    if (conns_.size() >= capacity_ && !evictIdle(nullptr, std::max<std::size_t>(1, capacity_ / 64))) {
      return pauseAccepting(steadyMs());
    }
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int raw = accept4(listenFd_.get(), reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (raw < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // EMFILE, ENFILE, ENOBUFS, ENOMEM: the listening socket stays readable, so retrying at
      // once would spin. Free descriptors if possible, else rest.
      if (!evictIdle(nullptr, std::max<std::size_t>(1, capacity_ / 64))) return pauseAccepting(steadyMs());
      continue;
    }
    auto conn = std::make_shared<Connection>();
    conn->fd.reset(raw);
    conn->peer = peerName(addr);
    if (!admit(conn->peer)) continue;  // closed by the connection's destructor
    conn->sinceMs = steadyMs();
    int one = 1;
    setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ++perAddress_[conn->peer];
    conns_[raw] = conn;
    epoll_event ev{};
    ev.events = kReadable;
    ev.data.fd = raw;
    epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, raw, &ev);
  }
}

void HttpServer::closeConnection(const ConnectionPtr& conn) {
  int fd = conn->fd.get();
  if (fd < 0) return;
  epoll_ctl(epollFd_.get(), EPOLL_CTL_DEL, fd, nullptr);
  conns_.erase(fd);
  if (auto it = perAddress_.find(conn->peer); it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
  conn->fd.reset();
  resumeAccepting();
}

void HttpServer::onReadable(const ConnectionPtr& conn) {
  std::unique_lock lock(conn->mutex);
  char chunk[kReadChunk];
  std::size_t got = 0;
  bool closed = false;
  while (got < kReadPerEvent) {
    ssize_t n = ::recv(conn->fd.get(), chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      closed = true;
      break;
    }
    got += static_cast<std::size_t>(n);
    if (conn->phase == Phase::Draining) {
      conn->drained += static_cast<std::size_t>(n);
    } else {
      conn->in.append(chunk, static_cast<std::size_t>(n));
    }
  }
  if (conn->phase == Phase::Draining) {
    lock.unlock();
    if (closed || conn->drained > kMaxDrain) return closeConnection(conn);
    return arm(*conn, kReadable);
  }
  if (closed) {
    // A client may send its last request and shut down its side at once: that request is
    // still answered. Anything less is dropped.
    conn->peerDone = true;
    if (conn->in.empty()) {
      lock.unlock();
      return closeConnection(conn);
    }
  }
  lock.unlock();
  advance(conn);
}

// Moves a connection on with what its buffer holds: to the next phase, to a worker with a
// complete request, or to an error answer. The loop owns the connection here.
void HttpServer::advance(const ConnectionPtr& conn) {
  std::unique_lock lock(conn->mutex);
  std::int64_t now = steadyMs();
  if (conn->phase == Phase::Idle) {
    if (conn->in.empty()) {
      lock.unlock();
      return arm(*conn, kReadable);
    }
    conn->phase = Phase::Head;
    conn->sinceMs = now;
    conn->startedUs = steadyUs();
    conn->scanned = 0;
  }
  if (conn->phase == Phase::Head) {
    // Only new bytes are searched for the blank line, so a head sent a byte at a time costs
    // linear work, not quadratic.
    std::size_t from = conn->scanned > 3 ? conn->scanned - 3 : 0;
    bool ended = conn->in.find("\r\n\r\n", from) != std::string::npos;
    conn->scanned = conn->in.size();
    if (!ended && conn->in.size() <= options_.limits.maxHeaderBytes) {
      if (conn->peerDone) {
        lock.unlock();
        return closeConnection(conn);
      }
      lock.unlock();
      return arm(*conn, kReadable);
    }
    conn->head = parseHead(conn->in, options_.limits);
    if (conn->head.state == ParseState::Error) {
      int status = conn->head.errorStatus;
      std::string message = conn->head.errorMessage;
      lock.unlock();
      return answerError(conn, nullptr, status, message);
    }
    conn->head.request.peer = conn->peer;
    std::size_t limit = bodyLimit_(conn->head.request.method, conn->head.request.path);
    if (conn->head.contentLength > limit) {
      Request request = conn->head.request;
      lock.unlock();
      return answerError(conn, &request, 413, "request body larger than " + std::to_string(limit) + " bytes");
    }
    conn->requestBytes = conn->head.headBytes + conn->head.contentLength;
    conn->phase = Phase::Body;
    conn->sinceMs = now;
    if (conn->head.expectContinue && conn->in.size() < conn->requestBytes) {
      sendSome(conn->fd.get(), "HTTP/1.1 100 Continue\r\n\r\n");
    }
  }
  if (conn->phase == Phase::Body) {
    if (conn->in.size() < conn->requestBytes) {
      if (conn->peerDone) {
        lock.unlock();
        return closeConnection(conn);
      }
      lock.unlock();
      return arm(*conn, kReadable);
    }
    conn->head.request.body = conn->in.substr(conn->head.headBytes, conn->head.contentLength);
    conn->in.erase(0, conn->requestBytes);
    conn->phase = Phase::Busy;
    lock.unlock();
    {
      std::lock_guard queueLock(queueMutex_);
      queue_.push_back(conn);
    }
    queueCv_.notify_one();
    return;
  }
  lock.unlock();
  arm(*conn, kReadable);
}

void HttpServer::answerError(const ConnectionPtr& conn, const Request* request, int status, std::string_view message) {
  Response response = protocolError(status, message);
  std::string wire = serialize(response, false, false);
  logRequest(*conn, request, status);
  std::unique_lock lock(conn->mutex);
  std::size_t sent = sendSome(conn->fd.get(), wire);
  conn->in.clear();
  conn->out = wire.substr(sent);
  conn->closeAfterWrite = true;
  conn->lingerAfterWrite = true;
  conn->phase = Phase::Writing;
  conn->sinceMs = steadyMs();
  lock.unlock();
  if (conn->out.empty()) return finishWrite(conn);
  arm(*conn, kWritable);
}

void HttpServer::onWritable(const ConnectionPtr& conn) {
  std::unique_lock lock(conn->mutex);
  bool failed = false;
  std::size_t sent = sendSome(conn->fd.get(), conn->out, &failed);
  conn->out.erase(0, sent);
  bool done = conn->out.empty();
  lock.unlock();
  if (failed) return closeConnection(conn);
  if (!done) return arm(*conn, kWritable);
  finishWrite(conn);
}

// The whole answer has left: close, drain, or wait for the next request.
void HttpServer::finishWrite(const ConnectionPtr& conn) {
  std::unique_lock lock(conn->mutex);
  if (conn->closeAfterWrite) {
    if (!conn->lingerAfterWrite) {
      lock.unlock();
      return closeConnection(conn);
    }
    // Stop writing, read what the client is still sending, then close, so that the close does
    // not reset the connection before the client has read the answer.
    shutdown(conn->fd.get(), SHUT_WR);
    conn->phase = Phase::Draining;
    conn->sinceMs = steadyMs();
    conn->drained = 0;
    lock.unlock();
    return arm(*conn, kReadable);
  }
  conn->phase = Phase::Idle;
  conn->sinceMs = steadyMs();
  lock.unlock();
  advance(conn);
}

void HttpServer::onPosted(const ConnectionPtr& conn) {
  if (!conn->fd.valid()) return;
  Phase phase;
  {
    std::lock_guard lock(conn->mutex);
    phase = conn->phase;
  }
  switch (phase) {
    case Phase::Closing:
      return closeConnection(conn);
    case Phase::Writing:
      return arm(*conn, kWritable);
    default:
      return advance(conn);
  }
}

void HttpServer::checkTimers(std::int64_t now) {
  if (acceptPaused_ && now >= resumeAcceptAtMs_) resumeAccepting();
  std::vector<ConnectionPtr> expired;
  std::vector<ConnectionPtr> late;
  for (auto& [fd, conn] : conns_) {
    std::lock_guard lock(conn->mutex);
    std::int64_t age = now - conn->sinceMs;
    switch (conn->phase) {
      case Phase::Idle:
        if (stopping_ || age > options_.idleTimeoutMs) expired.push_back(conn);
        break;
      case Phase::Head:
        // A total time for the head, however steadily its bytes trickle in.
        if (age > options_.ioTimeoutMs) late.push_back(conn);
        break;
      case Phase::Body: {
        std::size_t received = conn->in.size() - std::min(conn->in.size(), conn->head.headBytes);
        if (age > options_.bodyGraceMs &&
            static_cast<double>(received) * 1000.0 < static_cast<double>(options_.minBodyBytesPerSecond) * age) {
          late.push_back(conn);
        }
        break;
      }
      case Phase::Writing:
        if (age > options_.ioTimeoutMs) expired.push_back(conn);
        break;
      case Phase::Draining:
        if (age > kDrainMs) expired.push_back(conn);
        break;
      case Phase::Busy:
      case Phase::Closing:
        break;
    }
  }
  for (auto& conn : expired) closeConnection(conn);
  for (auto& conn : late) {
    std::unique_lock lock(conn->mutex);
    bool body = conn->phase == Phase::Body;
    Request request = body ? conn->head.request : Request{};
    lock.unlock();
    if (stopping_ && !body && conn->in.empty()) {
      closeConnection(conn);
      continue;
    }
    answerError(conn, body ? &request : nullptr, 408,
                body ? "request body not received in time" : "request not received in time");
  }
}

void HttpServer::workerLoop() {
  while (true) {
    ConnectionPtr conn;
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

void HttpServer::logRequest(const Connection& conn, const Request* request, int status) {
  double ms = static_cast<double>(steadyUs() - conn.startedUs) / 1000.0;
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.1fms", ms);
  std::string line;
  if (request) {
    line.reserve(request->method.size() + request->path.size() + 24);
    line += request->method;
    line += ' ';
    line += request->path;
    line += ' ';
    line += std::to_string(status);
    line += ' ';
    line += duration;
  } else {
    line = "- - " + std::to_string(status) + " " + duration + " (" + conn.peer + ")";
  }
  log_.line(line);
}

// On a worker: the connection is Busy, so the loop leaves it alone until it is handed back.
void HttpServer::serve(const ConnectionPtr& conn) {
  Request& request = conn->head.request;
  Response response;
  try {
    response = handler_(request);
  } catch (const std::exception& e) {
    log_.line(std::string("error: unhandled exception in handler: ") + e.what());
    response = protocolError(500, "internal error");
  }
  bool keepAlive = conn->head.keepAlive && !conn->peerDone && !stopping_;
  std::string wire = serialize(response, keepAlive, request.method == "HEAD");
  std::size_t sent = sendSome(conn->fd.get(), wire);
  logRequest(*conn, &request, response.status);

  std::unique_lock lock(conn->mutex);
  conn->head = HeadResult{};
  conn->sinceMs = steadyMs();
  if (sent < wire.size()) {
    // The rest leaves from the loop as the client reads, without holding this worker.
    conn->out = wire.substr(sent);
    conn->closeAfterWrite = !keepAlive;
    conn->lingerAfterWrite = false;
    conn->phase = Phase::Writing;
  } else if (!keepAlive) {
    conn->phase = Phase::Closing;
  } else {
    conn->phase = Phase::Idle;
    if (conn->in.empty()) {
      // The common case: straight back to epoll, without waking the loop.
      arm(*conn, kReadable);
      return;
    }
    // A pipelined request is already buffered: the loop reads it on.
  }
  lock.unlock();
  post(conn);
}

}  // namespace tw::server::http
