#include "server/src/http/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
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
constexpr std::int64_t kYoungMs = 1000;  // a connection this young is evicted last
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kReadPerEvent = 256 * 1024;  // then other connections get their turn
// Descriptors kept back from connections for the store, mail, logs and the server's own use.
constexpr std::size_t kDescriptorReserve = 64;

// A connection's epoll event carries its descriptor and the token of the arming that set it.
constexpr std::uint64_t kStopEvent = ~std::uint64_t{0};
std::uint64_t eventData(int fd, std::uint32_t token) {
  return (std::uint64_t{token} << 32) | static_cast<std::uint32_t>(fd);
}
int eventFd(std::uint64_t data) { return static_cast<int>(static_cast<std::uint32_t>(data)); }
std::uint32_t eventToken(std::uint64_t data) { return static_cast<std::uint32_t>(data >> 32); }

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

HttpServer::HttpServer(ServerOptions options, Handler handler, Admit admit, Logger& log)
    : options_(std::move(options)), handler_(std::move(handler)), admit_(std::move(admit)), log_(log) {}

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
  workerStopFd_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  acceptEpollFd_.reset(epoll_create1(EPOLL_CLOEXEC));
  acceptWakeFd_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!epollFd_.valid() || !workerStopFd_.valid() || !acceptEpollFd_.valid() || !acceptWakeFd_.valid()) {
    return Unexpected(std::string("epoll: ") + std::strerror(errno));
  }
  listenFd_ = std::move(fd);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listenFd_.get();
  epoll_ctl(acceptEpollFd_.get(), EPOLL_CTL_ADD, listenFd_.get(), &ev);
  ev.data.fd = acceptWakeFd_.get();
  epoll_ctl(acceptEpollFd_.get(), EPOLL_CTL_ADD, acceptWakeFd_.get(), &ev);
  // Level-triggered and never read: once written, every worker's next wait reports it, and epoll
  // passes a ready level-triggered event on from one sleeping worker to the next.
  ev.data.u64 = kStopEvent;
  epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, workerStopFd_.get(), &ev);
  capacity_ = connectionCapacity(options_.maxConnections);

  started_ = true;
  acceptor_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "http-accept");
    acceptLoop();
  });
  for (int i = 0; i < std::max(options_.workers, 1); ++i) {
    workers_.emplace_back([this] {
      pthread_setname_np(pthread_self(), "http-worker");
      workerLoop();
    });
  }
  return Ok{};
}

void HttpServer::stop() {
  if (!started_ || stopped_) return;
  stopped_ = true;
  stopping_ = true;
  std::uint64_t one = 1;
  (void)!write(acceptWakeFd_.get(), &one, sizeof one);
  // The acceptor ends once every connection is closed (or the stop's deadline passed): requests
  // already arriving are read, served and answered with "Connection: close".
  acceptor_.join();
  closeUnowned();
  (void)!write(workerStopFd_.get(), &one, sizeof one);
  for (auto& t : workers_) t.join();
  std::lock_guard lock(tableMutex_);
  conns_.clear();
  perAddress_.clear();
}

std::uint32_t HttpServer::nextToken() {
  std::uint32_t token;
  do {
    token = tokens_.fetch_add(1, std::memory_order_relaxed) + 1;
  } while (token == 0);
  return token;
}

std::vector<HttpServer::ConnectionPtr> HttpServer::snapshot() {
  std::lock_guard lock(tableMutex_);
  std::vector<ConnectionPtr> all;
  all.reserve(conns_.size());
  for (auto& [fd, conn] : conns_) all.push_back(conn);
  return all;
}

std::size_t HttpServer::connectionCount() {
  std::lock_guard lock(tableMutex_);
  return conns_.size();
}

// ---- workers ------------------------------------------------------------------------------

void HttpServer::workerLoop() {
  while (true) {
    // One event at a time: a connection taken is served by this thread alone, so taking several
    // would make the others wait behind a slow handler.
    epoll_event event{};
    int n = epoll_wait(epollFd_.get(), &event, 1, -1);
    if (n <= 0) continue;  // EINTR
    if (event.data.u64 == kStopEvent) return;
    if (ConnectionPtr conn = claim(event.data.u64)) {
      if (conn->phase == Phase::Writing) {
        onWritable(conn);
      } else {
        onReadable(conn, event.events);
      }
    }
  }
}

HttpServer::ConnectionPtr HttpServer::claim(std::uint64_t eventData) {
  int fd = eventFd(eventData);
  ConnectionPtr conn;
  {
    std::lock_guard lock(tableMutex_);
    auto it = conns_.find(fd);
    if (it == conns_.end()) return nullptr;
    conn = it->second;
  }
  std::lock_guard lock(conn->mutex);
  if (conn->closed || conn->owned || conn->armToken != eventToken(eventData)) return nullptr;
  conn->owned = true;
  conn->armToken = 0;
  return conn;
}

// Gives the connection back to epoll, armed for one event of `events`.
void HttpServer::release(const ConnectionPtr& conn, std::uint32_t events) {
  // Under the lock, so that nobody can take the connection over and close it (and its
  // descriptor be reused) between giving it up and re-arming it.
  std::lock_guard lock(conn->mutex);
  conn->owned = false;
  conn->armToken = nextToken();
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = eventData(conn->fd.get(), conn->armToken);
  epoll_ctl(epollFd_.get(), EPOLL_CTL_MOD, conn->fd.get(), &ev);
}

void HttpServer::closeConnection(const ConnectionPtr& conn) {
  {
    std::lock_guard lock(conn->mutex);
    if (conn->closed) return;
    conn->closed = true;
    int fd = conn->fd.get();
    epoll_ctl(epollFd_.get(), EPOLL_CTL_DEL, fd, nullptr);
    {
      std::lock_guard tableLock(tableMutex_);
      conns_.erase(fd);
      bodyBytesInFlight_ -= conn->reservedBody;
      if (auto it = perAddress_.find(conn->peer); it != perAddress_.end()) {
        it->second.bodyBytes -= conn->reservedBody;
        if (--it->second.connections <= 0) perAddress_.erase(it);
      }
      conn->reservedBody = 0;
    }
    // Only now: the descriptor's number may be reused by the next accept at once.
    conn->fd.reset();
  }
  if (acceptPaused_) {
    std::uint64_t one = 1;
    (void)!write(acceptWakeFd_.get(), &one, sizeof one);
  }
}

void HttpServer::onReadable(const ConnectionPtr& conn, std::uint32_t events) {
  char chunk[kReadChunk];
  std::size_t got = 0;
  bool closed = false;
  // Unless the client has shut down its side, a short read means the socket is empty for now:
  // re-arming reports whatever arrives later, so asking again only to hear EAGAIN is saved.
  bool toTheEnd = (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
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
    if (static_cast<std::size_t>(n) < sizeof chunk && !toTheEnd) break;
  }
  if (conn->phase == Phase::Draining) {
    if (closed || conn->drained > kMaxDrain) return closeConnection(conn);
    return release(conn, kReadable);
  }
  if (closed) {
    // A client may send its last request and shut down its side at once: that request is
    // still answered. Anything less is dropped.
    conn->peerDone = true;
    if (conn->in.empty()) return closeConnection(conn);
  }
  advance(conn);
}

// Moves a connection on with what its buffer holds: to the next phase, through the handler for
// each complete request, or to an error answer; then back to epoll.
void HttpServer::advance(const ConnectionPtr& conn) {
  while (true) {
    std::int64_t now = steadyMs();
    if (conn->phase == Phase::Idle) {
      if (conn->in.empty()) return release(conn, kReadable);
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
        if (conn->peerDone) return closeConnection(conn);
        return release(conn, kReadable);
      }
      conn->head = parseHead(conn->in, options_.limits);
      if (conn->head.state == ParseState::Error) {
        int status = conn->head.errorStatus;
        std::string message = conn->head.errorMessage;
        return answerError(conn, nullptr, status, message);
      }
      conn->head.request.peer = conn->peer;
      Admission admission = admit_(conn->head.request, conn->head.contentLength);
      if (admission.refusal) {
        Request request = conn->head.request;
        return answerAndClose(conn, &request, *admission.refusal);
      }
      if (conn->head.contentLength > admission.maxBody) {
        Request request = conn->head.request;
        return answerError(
            conn, &request, 413,
            "The request body is larger than the limit of " + std::to_string(admission.maxBody) + " bytes.");
      }
      if (!reserveBody(conn, conn->head.contentLength)) {
        Request request = conn->head.request;
        Response busy = protocolError(503, "The server is receiving too much at the moment. Try again shortly.");
        busy.headers.set("Retry-After", "5");
        return answerAndClose(conn, &request, busy);
      }
      conn->requestBytes = conn->head.headBytes + conn->head.contentLength;
      // Room for the whole body at once: growing by doubling would hold up to three times a
      // ledger's size while it copies.
      if (conn->in.size() < conn->requestBytes) conn->in.reserve(conn->requestBytes);
      conn->phase = Phase::Body;
      conn->sinceMs = now;
      if (conn->head.expectContinue && conn->in.size() < conn->requestBytes) {
        sendSome(conn->fd.get(), "HTTP/1.1 100 Continue\r\n\r\n");
      }
    }
    if (conn->in.size() < conn->requestBytes) {
      if (conn->peerDone) return closeConnection(conn);
      return release(conn, kReadable);
    }
    if (conn->in.size() == conn->requestBytes) {
      // The usual case, nothing pipelined behind: the buffer becomes the body without a copy
      // (a ledger upload is tens of megabytes).
      conn->head.request.body = std::move(conn->in);
      conn->head.request.body.erase(0, conn->head.headBytes);
      conn->in.clear();
    } else {
      conn->head.request.body = conn->in.substr(conn->head.headBytes, conn->head.contentLength);
      conn->in.erase(0, conn->requestBytes);
    }
    conn->phase = Phase::Serving;
    // A pipelined request already buffered goes round again on this thread.
    if (!serve(conn)) return;
  }
}

// Runs the handler and writes its answer. True when the connection is Idle again and the caller
// goes on with it; otherwise it was handed back to epoll or closed.
bool HttpServer::serve(const ConnectionPtr& conn) {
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

  conn->head = HeadResult{};
  releaseBody(conn);
  conn->sinceMs = steadyMs();
  if (sent < wire.size()) {
    // The rest leaves as the client reads, without holding this worker.
    conn->out = std::move(wire);
    conn->outSent = sent;
    conn->lastSentMs = conn->sinceMs;
    conn->closeAfterWrite = !keepAlive;
    conn->lingerAfterWrite = false;
    conn->phase = Phase::Writing;
    release(conn, kWritable);
    return false;
  }
  if (!keepAlive) {
    closeConnection(conn);
    return false;
  }
  conn->phase = Phase::Idle;
  return true;
}

void HttpServer::answerError(const ConnectionPtr& conn, const Request* request, int status, std::string_view message) {
  answerAndClose(conn, request, protocolError(status, message));
}

void HttpServer::answerAndClose(const ConnectionPtr& conn, const Request* request, const Response& response) {
  std::string wire = serialize(response, false, request && request->method == "HEAD");
  logRequest(*conn, request, response.status);
  std::size_t sent = sendSome(conn->fd.get(), wire);
  conn->in.clear();
  releaseBody(conn);
  conn->out = std::move(wire);
  conn->outSent = sent;
  conn->closeAfterWrite = true;
  conn->lingerAfterWrite = true;
  conn->phase = Phase::Writing;
  conn->sinceMs = conn->lastSentMs = steadyMs();
  if (conn->outSent == conn->out.size()) {
    conn->out.clear();
    return finishWrite(conn);
  }
  release(conn, kWritable);
}

bool HttpServer::reserveBody(const ConnectionPtr& conn, std::size_t bytes) {
  if (bytes == 0) return true;
  std::lock_guard lock(tableMutex_);
  AddressUse& use = perAddress_[conn->peer];
  if (bodyBytesInFlight_ + bytes > options_.maxBodyBytesInFlight ||
      use.bodyBytes + bytes > options_.maxBodyBytesPerAddress) {
    return false;
  }
  bodyBytesInFlight_ += bytes;
  use.bodyBytes += bytes;
  conn->reservedBody = bytes;
  return true;
}

void HttpServer::releaseBody(const ConnectionPtr& conn) {
  if (conn->reservedBody == 0) return;
  std::lock_guard lock(tableMutex_);
  bodyBytesInFlight_ -= conn->reservedBody;
  if (auto it = perAddress_.find(conn->peer); it != perAddress_.end()) it->second.bodyBytes -= conn->reservedBody;
  conn->reservedBody = 0;
}

void HttpServer::onWritable(const ConnectionPtr& conn) {
  bool failed = false;
  std::size_t sent = sendSome(conn->fd.get(), std::string_view(conn->out).substr(conn->outSent), &failed);
  conn->outSent += sent;
  if (sent > 0) conn->lastSentMs = steadyMs();
  if (failed) return closeConnection(conn);
  if (conn->outSent < conn->out.size()) return release(conn, kWritable);
  conn->out.clear();
  conn->outSent = 0;
  finishWrite(conn);
}

// The whole answer has left: close, drain, or wait for the next request.
void HttpServer::finishWrite(const ConnectionPtr& conn) {
  if (conn->closeAfterWrite) {
    if (!conn->lingerAfterWrite) return closeConnection(conn);
    // Stop writing, read what the client is still sending, then close, so that the close does
    // not reset the connection before the client has read the answer.
    shutdown(conn->fd.get(), SHUT_WR);
    conn->phase = Phase::Draining;
    conn->sinceMs = steadyMs();
    conn->drained = 0;
    return release(conn, kReadable);
  }
  conn->phase = Phase::Idle;
  conn->sinceMs = steadyMs();
  advance(conn);
}

void HttpServer::logRequest(const Connection& conn, const Request* request, int status) {
  // Tenths of a millisecond in integers: formatting a double with printf was a visible share of
  // a cheap request's time.
  std::int64_t tenths = std::max<std::int64_t>(0, (steadyUs() - conn.startedUs + 50) / 100);
  std::string duration = std::to_string(tenths / 10) + '.' + static_cast<char>('0' + tenths % 10) + "ms";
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

// ---- the acceptor: new connections, time limits, eviction, stop ----------------------------

void HttpServer::acceptLoop() {
  epoll_event events[4];
  std::int64_t nextTick = steadyMs() + kTickMs;
  std::int64_t stopDeadline = 0;
  while (true) {
    if (stopping_) {
      std::int64_t now = steadyMs();
      if (stopDeadline == 0) {
        stopDeadline = now + std::max(options_.ioTimeoutMs, options_.bodyGraceMs) + 1000;
        if (listenFd_.valid()) {
          epoll_ctl(acceptEpollFd_.get(), EPOLL_CTL_DEL, listenFd_.get(), nullptr);
          listenFd_.reset();
        }
        checkTimers(now);  // closes the idle connections at once
      }
      if (connectionCount() == 0 || now > stopDeadline) return;
    }
    int timeout = static_cast<int>(std::max<std::int64_t>(0, nextTick - steadyMs()));
    int n = epoll_wait(acceptEpollFd_.get(), events, 4, timeout);
    for (int i = 0; i < n; ++i) {
      int fd = events[i].data.fd;
      if (fd == acceptWakeFd_.get()) {
        std::uint64_t count;
        (void)!read(acceptWakeFd_.get(), &count, sizeof count);
        // A connection closed: there may be room again.
        resumeAccepting();
      } else if (fd == listenFd_.get()) {
        acceptAll();
      }
    }
    std::int64_t now = steadyMs();
    if (now >= nextTick) {
      checkTimers(now);
      nextTick = now + kTickMs;
    }
  }
}

void HttpServer::pauseAccepting(std::int64_t now) {
  if (acceptPaused_ || !listenFd_.valid()) return;
  acceptPaused_ = true;
  resumeAcceptAtMs_ = now + kAcceptPauseMs;
  epoll_event ev{};
  ev.data.fd = listenFd_.get();
  epoll_ctl(acceptEpollFd_.get(), EPOLL_CTL_MOD, listenFd_.get(), &ev);
}

void HttpServer::resumeAccepting() {
  if (!acceptPaused_ || !listenFd_.valid()) return;
  acceptPaused_ = false;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listenFd_.get();
  epoll_ctl(acceptEpollFd_.get(), EPOLL_CTL_MOD, listenFd_.get(), &ev);
}

bool HttpServer::evict(const std::string* peer, std::size_t count) {
  struct Candidate {
    int rank;                // 0 idle, 1 arriving, 2 young
    int addressConnections;  // the connections its address holds: the largest holders give first
    double bytesPerSecond;   // of the head or body now arriving
    std::int64_t sinceMs;
    std::uint64_t serial;
    ConnectionPtr conn;
  };
  std::int64_t now = steadyMs();
  std::unordered_map<std::string, int> held;
  {
    std::lock_guard lock(tableMutex_);
    for (const auto& [address, use] : perAddress_) held[address] = use.connections;
  }
  std::vector<Candidate> candidates;
  for (auto& conn : snapshot()) {
    if (peer && conn->peer != *peer) continue;
    std::lock_guard lock(conn->mutex);
    if (conn->owned || conn->closed) continue;
    if (conn->phase != Phase::Idle && conn->phase != Phase::Head && conn->phase != Phase::Body) continue;
    std::int64_t age = now - conn->sinceMs;
    bool idle = conn->phase == Phase::Idle && conn->in.empty();
    std::size_t arrived = conn->phase == Phase::Body ? conn->in.size() - std::min(conn->in.size(), conn->head.headBytes)
                                                     : conn->in.size();
    double rate = static_cast<double>(arrived) * 1000.0 / static_cast<double>(std::max<std::int64_t>(age, 1));
    // A connection accepted or begun a moment ago has had no time to show its pace: it goes
    // last, or every newcomer would push out the one before it.
    int rank = age < kYoungMs ? 2 : idle ? 0 : 1;
    candidates.push_back({rank, held[conn->peer], rate, conn->sinceMs, conn->serial, conn});
  }
  count = std::min(count, candidates.size());
  // Idle connections cost their clients nothing but a reconnection, the longest idle first (a
  // flood accepted in one burst is idle since the same millisecond: then the earliest accepted).
  // Then, so that a few addresses can never starve everyone else, the connections of the
  // addresses holding most, the slowest first.
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(count), candidates.end(),
                    [](const Candidate& a, const Candidate& b) {
                      if (a.rank != b.rank) return a.rank < b.rank;
                      if (a.rank == 0) return a.sinceMs != b.sinceMs ? a.sinceMs < b.sinceMs : a.serial < b.serial;
                      if (a.addressConnections != b.addressConnections) {
                        return a.addressConnections > b.addressConnections;
                      }
                      if (a.bytesPerSecond != b.bytesPerSecond) return a.bytesPerSecond < b.bytesPerSecond;
                      return a.serial < b.serial;
                    });
  bool evicted = false;
  for (std::size_t i = 0; i < count; ++i) {
    const Candidate& candidate = candidates[i];
    const ConnectionPtr& conn = candidate.conn;
    {
      // A worker may have taken it since, or an idle one have begun a request.
      std::lock_guard lock(conn->mutex);
      if (conn->owned || conn->closed) continue;
      if (conn->phase != Phase::Idle && conn->phase != Phase::Head && conn->phase != Phase::Body) continue;
      conn->owned = true;
      conn->armToken = 0;
    }
    closeConnection(conn);
    evicted = true;
  }
  return evicted;
}

bool HttpServer::admit(const std::string& peer) {
  if (options_.maxConnectionsPerAddress <= 0) return true;
  int held = 0;
  {
    std::lock_guard lock(tableMutex_);
    if (auto it = perAddress_.find(peer); it != perAddress_.end()) held = it->second.connections;
  }
  return held < options_.maxConnectionsPerAddress || evict(&peer, 1);
}

void HttpServer::acceptAll() {
  while (!stopping_ && !acceptPaused_) {
    // Near the limit, the connections that made least progress make room (see evict()); when
    // every one is being served, accepting rests (clients wait in the listen backlog) instead of
    // failing for every waiting connection.
    if (connectionCount() >= capacity_ && !evict(nullptr, std::max<std::size_t>(1, capacity_ / 64))) {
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
      if (!evict(nullptr, std::max<std::size_t>(1, capacity_ / 64))) return pauseAccepting(steadyMs());
      continue;
    }
    auto conn = std::make_shared<Connection>();
    conn->fd.reset(raw);
    conn->peer = peerName(addr);
    conn->serial = ++accepted_;
    if (!admit(conn->peer)) continue;  // closed by the connection's destructor
    conn->sinceMs = steadyMs();
    int one = 1;
    setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The token is set before the connection is seen: a stale event for an earlier connection
    // on the same descriptor may look it up at once.
    conn->armToken = nextToken();
    {
      std::lock_guard lock(tableMutex_);
      ++perAddress_[conn->peer].connections;
      conns_[raw] = conn;
    }
    epoll_event ev{};
    ev.events = kReadable;
    ev.data.u64 = eventData(raw, conn->armToken);
    epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, raw, &ev);
  }
}

void HttpServer::checkTimers(std::int64_t now) {
  if (acceptPaused_ && now >= resumeAcceptAtMs_) resumeAccepting();
  for (auto& conn : snapshot()) {
    std::unique_lock lock(conn->mutex);
    // A connection a worker holds is either being served or read on that moment; its limits
    // are checked once it is back in epoll.
    if (conn->owned || conn->closed) continue;
    std::int64_t age = now - conn->sinceMs;
    bool expired = false;
    bool late = false;
    switch (conn->phase) {
      case Phase::Idle:
        expired = stopping_ || age > options_.idleTimeoutMs;
        break;
      case Phase::Head:
        // A total time for the head, however steadily its bytes trickle in.
        late = age > options_.ioTimeoutMs;
        break;
      case Phase::Body: {
        std::size_t received = conn->in.size() - std::min(conn->in.size(), conn->head.headBytes);
        late = age > options_.maxBodyMs ||
               (age > options_.bodyGraceMs &&
                static_cast<double>(received) * 1000.0 < static_cast<double>(options_.minBodyBytesPerSecond) * age);
        break;
      }
      case Phase::Writing:
        // A large answer (a whole ledger) may take longer than the limit on a slow link, as long
        // as it keeps leaving at the body's minimum rate; a client that stops reading is dropped
        // once its socket buffer has been full for the limit.
        expired = now - conn->lastSentMs > options_.ioTimeoutMs ||
                  (age > options_.ioTimeoutMs && static_cast<double>(conn->outSent) * 1000.0 <
                                                     static_cast<double>(options_.minBodyBytesPerSecond) * age);
        break;
      case Phase::Draining:
        expired = age > kDrainMs;
        break;
      case Phase::Serving:
        break;
    }
    if (!expired && !late) continue;
    // Taken over: an event for it already on its way to a worker is dropped as stale.
    conn->owned = true;
    conn->armToken = 0;
    lock.unlock();
    bool body = conn->phase == Phase::Body;
    if (expired || (stopping_ && !body && conn->in.empty())) {
      closeConnection(conn);
      continue;
    }
    Request request = body ? conn->head.request : Request{};
    answerError(conn, body ? &request : nullptr, 408,
                body ? "request body not received in time" : "request not received in time");
  }
}

// After the stop's deadline: whatever no worker holds is closed as it stands.
void HttpServer::closeUnowned() {
  for (auto& conn : snapshot()) {
    {
      std::lock_guard lock(conn->mutex);
      if (conn->owned || conn->closed) continue;
      conn->owned = true;
      conn->armToken = 0;
    }
    closeConnection(conn);
  }
}

}  // namespace tw::server::http
