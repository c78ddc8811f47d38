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
  int maxConnections = 1024;
  int idleTimeoutMs = 30'000;  // an idle keep-alive connection is closed after this
  int ioTimeoutMs = 10'000;    // a started request must arrive, and its answer leave, within this
  ParseLimits limits;
};

using Handler = std::function<Response(Request&)>;
// The largest body accepted for a method and (encoded) path, asked before the body is read.
using BodyLimit = std::function<std::size_t(std::string_view method, std::string_view path)>;

// HTTP/1.1 with keep-alive on POSIX sockets. One thread waits on idle connections and the
// listening socket with epoll; a fixed pool of workers serves requests, so an idle keep-alive
// connection costs a file descriptor, not a thread.
class HttpServer {
 public:
  HttpServer(ServerOptions options, Handler handler, BodyLimit bodyLimit, Logger& log);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  Result<void, std::string> start();
  std::uint16_t port() const { return port_; }
  // Stops accepting, lets requests in progress finish and answer, closes every connection.
  void stop();

 private:
  struct Connection {
    UniqueFd fd;
    std::string buffer;
    std::string peer;
    std::int64_t lastActiveMs = 0;
    bool busy = false;
  };

  void pollLoop();
  void workerLoop();
  void serve(const std::shared_ptr<Connection>& conn);
  void acceptAll();
  void rearm(const std::shared_ptr<Connection>& conn);
  void closeConnection(const std::shared_ptr<Connection>& conn);
  // After an error answer: stop writing, read what the client is still sending, then close, so
  // that the close does not reset the connection before the client has read the answer.
  void lingerClose(const std::shared_ptr<Connection>& conn);
  bool sendAll(int fd, std::string_view data);
  void writeResponse(Connection& conn, const Request* request, Response response, bool keepAlive,
                     std::int64_t startedUs);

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

  std::mutex connsMutex_;
  std::unordered_map<int, std::shared_ptr<Connection>> conns_;

  std::mutex queueMutex_;
  std::condition_variable queueCv_;
  std::deque<std::shared_ptr<Connection>> queue_;
  bool queueClosed_ = false;

  std::thread poller_;
  std::vector<std::thread> workers_;
};

}  // namespace tw::server::http
