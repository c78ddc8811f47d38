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
#include "lib/core/result.h"
#include "lib/protocol/native.h"
#include "shell/http_scope.h"
#include "shell/native_services.h"

namespace tw::shell {

using protocol::kMaxRequestBodyBytes;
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
  void httpStart(protocol::HttpRequest request, TypedReply<protocol::HttpRequestRef> reply) override;
  void httpSend(protocol::HttpRequestRef request, TypedReply<protocol::HttpResponseHead> reply) override;
  void httpRead(protocol::HttpRequestRef request, TypedReply<protocol::HttpBodyChunk> reply) override;
  void httpCancel(protocol::HttpRequestRef request, TypedReply<protocol::NoAnswer> reply) override;
  void httpRelease(protocol::HttpRequestRef request, TypedReply<protocol::NoAnswer> reply) override;
  // A new page: the old page's requests are dropped.
  void reset();

  [[nodiscard]] std::size_t openRequests() const { return requests_.size(); }

 private:
  struct Entry {
    BridgeRequest request;
    std::shared_ptr<Transfer> transfer;  // once sent
    bool headDelivered = false;
    std::optional<TypedReply<protocol::HttpResponseHead>> pendingSend;
    std::optional<TypedReply<protocol::HttpBodyChunk>> pendingRead;
  };
  struct Alive {
    HttpBridge* self;
  };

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

// The request of http.start as the bridge will send it, or why it will not: method and header
// names must be HTTP tokens, header values carry no line breaks, the framing headers are the
// transport's own, and redirects are not asked for. Reading it checked the rest (types, and the
// body's size before any compression); the URL is the scope's to check.
[[nodiscard]] Result<BridgeRequest> checkStartRequest(protocol::HttpRequest request);

}  // namespace tw::shell
