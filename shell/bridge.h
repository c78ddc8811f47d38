// The HTTP bridge: the page's requests to the API, performed by the shell. One identity per
// request: start (checked against the scope, nothing sent yet), send (answers the response
// head), read the body in chunks on demand, cancel, release. The network work happens in a
// Transport on another thread; everything here runs on the main loop, and the transport's news
// comes back through `post`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/core/http_headers.h"
#include "shell/http_scope.h"
#include "shell/native_services.h"

namespace tw::shell {

// Room for a ledger of several hundred thousand transactions (100,000 make about 30 MB).
inline constexpr std::size_t kMaxRequestBodyBytes = 128u << 20;
inline constexpr std::size_t kBodyChunkBytes = 256u << 10;  // at most this much per http.read
inline constexpr std::size_t kBodyBufferBytes = 1u << 20;   // the transfer pauses above this
inline constexpr std::size_t kMaxOpenRequests = 256;

struct BridgeRequest {
  std::string method;
  std::string url;  // as admitted by the scope
  HttpHeaders headers;
  std::optional<std::string> body;
  bool compressBody = false;  // gzip the body when it pays (request_compression.h)
};

struct ResponseHead {
  int status = 0;
  std::string statusText;
  std::string url;
  HttpHeaders headers;
};

// What one request's transfer has produced so far. Written by the transport's thread, read on
// the main loop; `changed` is called (on the transport's thread) after every write.
class Transfer {
 public:
  explicit Transfer(std::function<void()> changed) : changed_(std::move(changed)) {}

  // Transport side.
  void deliverHead(ResponseHead head);
  // False when the buffer is full: nothing was taken, and the transport must hold the bytes
  // back until `resume` is called.
  [[nodiscard]] bool accept(std::string_view bytes);
  void finish(std::string error);  // empty for a complete body

  // Main-loop side.
  enum class State { Waiting, Data, Ended, Failed };
  struct Head {
    std::optional<ResponseHead> head;
    std::string error;  // set when the transfer failed before a head arrived
  };
  [[nodiscard]] Head head();
  // Up to `max` bytes into `out`; `resume` is set when a paused transfer should go on.
  [[nodiscard]] State take(std::size_t max, std::string& out, std::string& error, bool& resume);

 private:
  std::function<void()> changed_;
  std::mutex mutex_;
  std::optional<ResponseHead> head_;
  std::string buffer_;
  std::size_t readPos_ = 0;
  bool paused_ = false;
  bool finished_ = false;
  std::string error_;
};

class Transport {
 public:
  virtual ~Transport() = default;
  virtual void begin(std::uint32_t id, BridgeRequest request, std::shared_ptr<Transfer> transfer) = 0;
  virtual void resume(std::uint32_t id) = 0;  // the transfer's buffer has room again
  virtual void abort(std::uint32_t id) = 0;   // stop and forget it; harmless when it already ended
};

// Runs a function on the main loop; callable from any thread.
using PostToMainLoop = std::function<void(std::function<void()>)>;

class HttpBridge final : public NativeService {
 public:
  HttpBridge(HttpScope scope, Transport& transport, PostToMainLoop post);
  ~HttpBridge() override;

  [[nodiscard]] std::string_view name() const override { return "http"; }
  void call(std::string_view op, const Json& args, Reply reply) override;
  // A new page: the old page's requests are dropped.
  void reset();

  [[nodiscard]] std::size_t openRequests() const { return requests_.size(); }

 private:
  struct Entry {
    BridgeRequest request;
    std::shared_ptr<Transfer> transfer;  // once sent
    bool headDelivered = false;
    std::optional<Reply> pendingSend;
    std::optional<Reply> pendingRead;
  };
  struct Alive {
    HttpBridge* self;
  };

  void start(const Json& args, Reply reply);
  void send(std::uint32_t id, Reply reply);
  void read(std::uint32_t id, Reply reply);
  void cancel(std::uint32_t id);
  void release(std::uint32_t id);
  void pump(std::uint32_t id);
  void drop(std::uint32_t id, std::string_view why);
  [[nodiscard]] std::string gone(std::uint32_t id) const;

  HttpScope scope_;
  Transport& transport_;
  PostToMainLoop post_;
  std::shared_ptr<Alive> alive_;
  std::map<std::uint32_t, Entry> requests_;
  std::uint32_t nextId_ = 1;
};

// The transport on libcurl (curl.bridge.cpp): one worker thread with a multi handle, certificates
// checked against the compiled-in roots only, redirects never followed.
[[nodiscard]] std::unique_ptr<Transport> makeCurlTransport();

// The arguments of http.start, checked: method and header names are HTTP tokens, header values
// carry no line breaks, the framing headers are the transport's own, the body (bytes, or base64
// text from a page of the older form) is at most kMaxRequestBodyBytes (before any compression), redirects are not asked
// for, compressBody is a boolean when present. The URL is not checked here.
[[nodiscard]] Result<BridgeRequest> parseStartArguments(const Json& args);

}  // namespace tw::shell
