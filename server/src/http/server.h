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

#include "core/log.h"
#include "lib/core/result.h"
#include "core/unique_fd.h"
#include "http/message.h"
#include "http/parser.h"

namespace tw::http {

struct ServerOptions {
  std::string listen = "127.0.0.1";
  std::uint16_t port = 8787;  // 0 picks a free port
  int workers = 16;
  int max_connections = 1024;
  int idle_timeout_ms = 30'000;  // an idle keep-alive connection is closed after this
  int io_timeout_ms = 10'000;    // a started request must arrive, and its answer leave, within this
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
  HttpServer(ServerOptions options, Handler handler, BodyLimit body_limit, Logger& log);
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
    std::int64_t last_active_ms = 0;
    bool busy = false;
  };

  void poll_loop();
  void worker_loop();
  void serve(const std::shared_ptr<Connection>& conn);
  void accept_all();
  void rearm(const std::shared_ptr<Connection>& conn);
  void close_connection(const std::shared_ptr<Connection>& conn);
  // After an error answer: stop writing, read what the client is still sending, then close, so
  // that the close does not reset the connection before the client has read the answer.
  void linger_close(const std::shared_ptr<Connection>& conn);
  bool send_all(int fd, std::string_view data);
  void write_response(Connection& conn, const Request* request, Response response, bool keep_alive,
                      std::int64_t started_us);

  ServerOptions options_;
  Handler handler_;
  BodyLimit body_limit_;
  Logger& log_;
  UniqueFd listen_fd_;
  UniqueFd epoll_fd_;
  UniqueFd wake_fd_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  bool started_ = false;
  bool stopped_ = false;

  std::mutex conns_mutex_;
  std::unordered_map<int, std::shared_ptr<Connection>> conns_;

  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<std::shared_ptr<Connection>> queue_;
  bool queue_closed_ = false;

  std::thread poller_;
  std::vector<std::thread> workers_;
};

}  // namespace tw::http
