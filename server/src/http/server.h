#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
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
  int ioTimeoutMs = 10'000;    // a request head must arrive, and an answer leave, within this
  // After this long a body must have arrived at `minBodyBytesPerSecond` on average.
  int bodyGraceMs = 10'000;
  int minBodyBytesPerSecond = 1024;
  ParseLimits limits;
};

using Handler = std::function<Response(Request&)>;
// The largest body accepted for a method and (encoded) path, asked before the body is read.
using BodyLimit = std::function<std::size_t(std::string_view method, std::string_view path)>;

// HTTP/1.1 with keep-alive on POSIX sockets. One event-loop thread accepts, reads request heads
// and bodies without blocking, enforces the time limits and evicts idle connections when
// descriptors run short; a fixed pool of workers gets only complete requests, writes the answer
// and hands the connection straight back to epoll. A slow client costs a descriptor and a few
// bytes of buffer, never a worker.
class HttpServer {
 public:
  HttpServer(ServerOptions options, Handler handler, BodyLimit bodyLimit, Logger& log);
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
    Busy,      // a worker owns the connection
    Writing,   // the loop sends what a worker could not send at once
    Closing,   // a worker is done with it and it is to be closed
    Draining,  // after an error answer: read and drop what the client still sends, then close
  };

  struct Connection {
    UniqueFd fd;
    std::string peer;
    std::mutex mutex;  // between the loop and the worker that owns a Busy connection
    Phase phase = Phase::Idle;
    std::int64_t sinceMs = 0;  // when the current phase began
    std::int64_t startedUs = 0;
    std::string in;
    std::size_t scanned = 0;  // bytes of `in` already searched for the end of the head
    HeadResult head;
    std::size_t requestBytes = 0;  // head and body
    bool peerDone = false;         // the client shut down its side
    std::string out;
    bool closeAfterWrite = false;
    bool lingerAfterWrite = false;
    std::size_t drained = 0;
  };
  using ConnectionPtr = std::shared_ptr<Connection>;

  void pollLoop();
  void workerLoop();
  void serve(const ConnectionPtr& conn);
  void acceptAll();
  bool admit(const std::string& peer);
  bool evictIdle(const std::string* peer, std::size_t count);
  void pauseAccepting(std::int64_t now);
  void resumeAccepting();
  void onReadable(const ConnectionPtr& conn);
  void onWritable(const ConnectionPtr& conn);
  void onPosted(const ConnectionPtr& conn);
  void advance(const ConnectionPtr& conn);
  void checkTimers(std::int64_t now);
  void arm(const Connection& conn, std::uint32_t events);
  void answerError(const ConnectionPtr& conn, const Request* request, int status, std::string_view message);
  void finishWrite(const ConnectionPtr& conn);
  void closeConnection(const ConnectionPtr& conn);
  void post(ConnectionPtr conn);
  void logRequest(const Connection& conn, const Request* request, int status);

  ServerOptions options_;
  Handler handler_;
  BodyLimit bodyLimit_;
  Logger& log_;
  UniqueFd listenFd_;
  UniqueFd epollFd_;
  UniqueFd wakeFd_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  bool started_ = false;
  bool stopped_ = false;

  // Owned by the loop thread.
  std::unordered_map<int, ConnectionPtr> conns_;
  std::unordered_map<std::string, int> perAddress_;
  std::size_t capacity_ = 0;
  bool acceptPaused_ = false;
  std::int64_t resumeAcceptAtMs_ = 0;

  // Connections workers give back to the loop (to close, to finish writing, to read on).
  std::mutex postedMutex_;
  std::vector<ConnectionPtr> posted_;

  std::mutex queueMutex_;
  std::condition_variable queueCv_;
  std::deque<ConnectionPtr> queue_;
  bool queueClosed_ = false;

  std::thread poller_;
  std::vector<std::thread> workers_;
};

}  // namespace tw::server::http
