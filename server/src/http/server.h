#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "lib/core/result.h"
#include "server/src/core/log.h"
#include "server/src/core/unique_fd.h"
#include "server/src/http/message.h"
#include "server/src/http/parser.h"

namespace tw::server::http {

struct ServerOptions {
  std::string listen = "127.0.0.1";
  std::uint16_t port = 8787;  // 0 picks a free port
  int workers = 16;
  // Also bounded by the descriptor limit, less a reserve for the store, mail and logs.
  int maxConnections = 1024;
  // Behind a reverse proxy every connection has the proxy's address: raise it or set 0 (none).
  int maxConnectionsPerAddress = 256;
  int idleTimeoutMs = 30'000;  // an idle keep-alive connection is closed after this
  // A request head must arrive within this, and an answer leave within it or, when larger, at
  // `minBodyBytesPerSecond` on average, never stalling for longer than this.
  int ioTimeoutMs = 10'000;
  // After this long a body must have arrived at `minBodyBytesPerSecond` on average, and it must
  // have arrived whole within `maxBodyMs`, however steadily it trickles.
  int bodyGraceMs = 10'000;
  int minBodyBytesPerSecond = 1024;
  int maxBodyMs = 600'000;
  // Request bodies being received or served hold memory: declared sizes are reserved when a head
  // is admitted, and a request that would pass either budget is answered 503 before its body.
  std::size_t maxBodyBytesInFlight = std::size_t{1} << 30;
  std::size_t maxBodyBytesPerAddress = std::size_t{512} << 20;
  ParseLimits limits;
};

using Handler = std::function<Response(Request&)>;

// Asked once a request's head has arrived; see Admission.
using Admit = std::function<Admission(const Request& head, std::size_t contentLength)>;

// HTTP/1.1 with keep-alive on POSIX sockets. The workers themselves wait on one epoll set of
// connections, each armed for a single event: the worker woken by a connection reads what has
// arrived, and when that completes a request it serves it and writes the answer on the spot, then
// hands the connection back to epoll. A partial head or body stays in the connection while the
// worker goes back to waiting, so a slow client costs a descriptor and a few bytes of buffer,
// never a worker. One more thread accepts, enforces the time limits, evicts idle connections when
// descriptors run short and leads the stop.
class HttpServer {
 public:
  HttpServer(ServerOptions options, Handler handler, Admit admit, Logger& log);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  Result<void, std::string> start();
  std::uint16_t port() const { return port_; }
  // Stops accepting, lets requests in progress arrive, finish and answer, closes every connection.
  void stop();

 private:
  enum class Phase {
    Idle,      // between requests, nothing buffered
    Head,      // part of a request head has arrived
    Body,      // the head is read, the body is arriving
    Serving,   // the handler runs
    Writing,   // the rest of an answer leaves as the client reads
    Draining,  // after an error answer: read and drop what the client still sends, then close
  };

  struct Connection {
    UniqueFd fd;
    std::string peer;
    std::uint64_t serial = 0;  // accept order, which breaks ties between equally old idle connections
    // Whoever owns the connection (the worker that took its event, or the acceptor thread that
    // took it over for a time limit) works on the fields below `armToken` without this lock;
    // ownership itself changes hands only under it.
    std::mutex mutex;
    bool owned = false;
    bool closed = false;
    // Carried by the connection's epoll registration; an event with another token was delivered
    // before the connection changed hands (or its descriptor was reused) and is dropped.
    std::uint32_t armToken = 0;
    Phase phase = Phase::Idle;
    std::int64_t sinceMs = 0;  // when the current phase began
    std::int64_t startedUs = 0;
    std::string in;
    std::size_t scanned = 0;  // bytes of `in` already searched for the end of the head
    HeadResult head;
    std::size_t requestBytes = 0;  // head and body
    std::size_t reservedBody = 0;  // of the body budgets, until the request is answered
    bool peerDone = false;         // the client shut down its side
    std::string out;               // an answer leaving as the client reads
    std::size_t outSent = 0;       // bytes of `out` already sent
    std::int64_t lastSentMs = 0;   // when some of it last left
    bool closeAfterWrite = false;
    bool lingerAfterWrite = false;
    std::size_t drained = 0;
  };
  using ConnectionPtr = std::shared_ptr<Connection>;

  // Worker side: the connection is owned by the calling thread.
  void workerLoop();
  ConnectionPtr claim(std::uint64_t eventData);
  void onReadable(const ConnectionPtr& conn, std::uint32_t events);
  void onWritable(const ConnectionPtr& conn);
  void advance(const ConnectionPtr& conn);
  bool serve(const ConnectionPtr& conn);
  void answerError(const ConnectionPtr& conn, const Request* request, int status, std::string_view message);
  // Sends `response` and closes, reading and dropping whatever body the client still sends.
  void answerAndClose(const ConnectionPtr& conn, const Request* request, const Response& response);
  bool reserveBody(const ConnectionPtr& conn, std::size_t bytes);
  void releaseBody(const ConnectionPtr& conn);
  void finishWrite(const ConnectionPtr& conn);
  void release(const ConnectionPtr& conn, std::uint32_t events);
  void closeConnection(const ConnectionPtr& conn);
  void logRequest(const Connection& conn, const Request* request, int status);

  // Acceptor side.
  void acceptLoop();
  void acceptAll();
  bool admit(const std::string& peer);
  // Closes up to `count` connections (of `peer` only, when given), those that have made the
  // least progress first; false when none could be closed.
  bool evict(const std::string* peer, std::size_t count);
  void pauseAccepting(std::int64_t now);
  void resumeAccepting();
  void checkTimers(std::int64_t now);
  void closeUnowned();
  std::vector<ConnectionPtr> snapshot();
  std::size_t connectionCount();
  std::uint32_t nextToken();

  ServerOptions options_;
  Handler handler_;
  Admit admit_;
  Logger& log_;
  UniqueFd listenFd_;
  UniqueFd epollFd_;        // the connections, waited on by the workers
  UniqueFd workerStopFd_;   // in `epollFd_`, readable once the workers are to end
  UniqueFd acceptEpollFd_;  // the listening socket and `acceptWakeFd_`
  UniqueFd acceptWakeFd_;   // wakes the acceptor thread: stop, or room for a new connection
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> acceptPaused_{false};
  std::atomic<std::uint32_t> tokens_{0};
  bool started_ = false;
  bool stopped_ = false;

  struct AddressUse {
    int connections = 0;
    std::size_t bodyBytes = 0;
  };
  // Every open connection, by descriptor, and what each address holds.
  std::mutex tableMutex_;
  std::unordered_map<int, ConnectionPtr> conns_;
  std::unordered_map<std::string, AddressUse> perAddress_;
  std::size_t bodyBytesInFlight_ = 0;

  // Owned by the acceptor thread.
  std::size_t capacity_ = 0;
  std::int64_t resumeAcceptAtMs_ = 0;
  std::uint64_t accepted_ = 0;

  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

}  // namespace tw::server::http
