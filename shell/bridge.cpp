/*
 * Lets the page make HTTP requests through the shell step by step: start checks a request, admits
 * its URL and hands out an id; send starts the transport and waits for the head; read takes body
 * chunks; cancel and release forget it. A Transfer is shared under a mutex between the transport
 * side and the main loop. It buffers the head, body and end, and calls a notifier that posts pump
 * for its id. pump answers whichever send or read reply is waiting.
 */
#include "shell/bridge.h"

#include <algorithm>
#include <cctype>

#include "lib/core/ascii.h"

namespace tw::shell {

// ---- Transfer ----

void Transfer::deliverHead(ResponseHead head) {
  {
    std::lock_guard lock(mutex_);
    // Only the first head counts; a repeated one is ignored without notifying.
    if (head_) return;
    head_ = std::move(head);
  }
  // The notifier runs after the lock is released, so it may read the transfer back without
  // blocking on the mutex.
  changed_();
}

bool Transfer::accept(std::string_view bytes) {
  {
    std::lock_guard lock(mutex_);
    // The check comes before the append, so unread data can exceed the limit by one accepted
    // chunk; refused bytes set paused_, and take reports resume later.
    if (buffer_.size() - readPos_ >= kBodyBufferBytes) {
      paused_ = true;
      return false;
    }
    // Consumed bytes are dropped from the front only once they make up half the buffer, so the
    // erase is paid rarely rather than on each chunk.
    if (readPos_ > 0 && readPos_ >= buffer_.size() / 2) {
      buffer_.erase(0, readPos_);
      readPos_ = 0;
    }
    buffer_.append(bytes);
  }
  changed_();
  return true;
}

void Transfer::finish(std::string error) {
  {
    std::lock_guard lock(mutex_);
    // Only the first finish counts; a later error cannot replace an earlier end or error.
    if (finished_) return;
    finished_ = true;
    error_ = std::move(error);
  }
  changed_();
}

Transfer::Head Transfer::head() {
  std::lock_guard lock(mutex_);
  if (head_) return {head_, {}};
  // A finish with no head is always an error, with a default message when the transport ended
  // cleanly.
  if (finished_) return {std::nullopt, error_.empty() ? "the server closed the connection without a response" : error_};
  return {};
}

Transfer::State Transfer::take(std::size_t max, std::string& out, std::string& error, bool& resume) {
  std::lock_guard lock(mutex_);
  resume = false;
  // Buffered data is handed out even after finish, so the end or error is reported only once every
  // byte has been taken.
  if (const std::size_t available = buffer_.size() - readPos_; available > 0) {
    const std::size_t n = std::min(available, max);
    out.assign(buffer_, readPos_, n);
    readPos_ += n;
    if (readPos_ == buffer_.size()) buffer_.clear(), readPos_ = 0;
    // A transfer paused at the limit resumes only after reads bring the backlog under half of it,
    // so the transport is not switched on and off on each chunk.
    if (paused_ && buffer_.size() - readPos_ < kBodyBufferBytes / 2) {
      paused_ = false;
      resume = true;
    }
    return State::Data;
  }
  if (!finished_) return State::Waiting;
  error = error_;
  return error_.empty() ? State::Ended : State::Failed;
}

// ---- arguments ----

namespace {

bool isToken(std::string_view text) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  // HTTP tokens are letters, digits and the listed symbols; the empty string is not a token.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kExtra.find(c) != std::string_view::npos;
  });
}

bool isFieldValue(std::string_view text) {
  // CR, LF and NUL are refused because they could end a header line early or start another header.
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

}  // namespace

Result<BridgeRequest> checkStartRequest(protocol::HttpRequest request) {
  if (!isToken(request.method)) return Error{"http.start: method \"" + request.method + "\" is not an HTTP method"};
  for (const auto& [name, value] : request.headers) {
    if (!isToken(name)) return Error{"http.start: header name \"" + name + "\" is not an HTTP token"};
    if (!isFieldValue(value)) return Error{"http.start: the value of header " + name + " has a line break or NUL"};
    for (std::string_view framing : {"Host", "Content-Length", "Transfer-Encoding"}) {
      // Compared in any letter case, so "content-length" is refused as well.
      if (equalsIgnoringCase(name, framing))
        return Error{"http.start: header " + name + " is set by the bridge itself"};
    }
  }
  if (request.maxRedirections != 0)
    return Error{"http.start: maxRedirections must be 0: the bridge never follows redirects"};
  std::optional<std::string> body;
  // An empty body is passed on as no body at all.
  if (!request.body.empty()) body = std::move(request.body);
  return BridgeRequest{std::move(request.method), std::move(request.url), std::move(request.headers), std::move(body),
                       request.compressBody};
}

// ---- HttpBridge ----

HttpBridge::HttpBridge(HttpScope scope, Transport& transport, PostToMainLoop post)
    : scope_(std::move(scope)),
      transport_(transport),
      post_(std::move(post)),
      alive_(std::make_shared<Alive>(Alive{this})) {}

HttpBridge::~HttpBridge() {
  // News already posted finds no bridge.
  alive_->self = nullptr;
  // The token is cleared first, so pumps still queued on the main loop find no bridge; then every
  // open request is aborted and its waiting replies rejected.
  reset();
}

void HttpBridge::reset() {
  while (!requests_.empty()) drop(requests_.begin()->first, "the page that made the request went away");
}

std::string HttpBridge::gone(std::uint32_t id) const {
  // Ids count up from nextId_, so zero or an id at or above it was never issued, and a lower one
  // has since been dropped.
  if (id == 0 || id >= nextId_) return "unknown request " + std::to_string(id);
  return "request " + std::to_string(id) + " was cancelled, failed, ended or released";
}

void HttpBridge::httpStart(protocol::HttpRequest arguments, TypedReply<protocol::HttpRequestRef> reply) {
  auto request = checkStartRequest(std::move(arguments));
  if (!request) return reply.reject(request.error().message);
  // The scope may rewrite the URL; its admitted form replaces the one the page sent.
  auto admitted = scope_.admit(request.value().url);
  if (!admitted) return reply.reject(admitted.error().message);
  if (requests_.size() >= kMaxOpenRequests) {
    return reply.reject("http.start: " + std::to_string(kMaxOpenRequests) +
                        " requests are open already; release or cancel some first");
  }
  request.value().url = std::move(admitted).value();
  const std::uint32_t id = nextId_++;
  // The entry starts with no transfer, no head and no waiting replies; only send starts the
  // transport.
  requests_.emplace(id, Entry{std::move(request).value(), nullptr, false, std::nullopt, std::nullopt});
  reply.resolve(protocol::HttpRequestRef{id});
}

void HttpBridge::httpSend(protocol::HttpRequestRef request, TypedReply<protocol::HttpResponseHead> reply) {
  const std::uint32_t id = request.rid;
  auto it = requests_.find(id);
  if (it == requests_.end()) return reply.reject(gone(id));
  Entry& entry = it->second;
  if (entry.transfer) return reply.reject("http.send: request " + std::to_string(id) + " was sent already");
  // The notifier captures the alive token and the id, not the entry, so firing after drop or after
  // destruction does nothing: pump looks the id up again, and the destructor clears the token.
  entry.transfer = std::make_shared<Transfer>([post = post_, alive = alive_, id] {
    post([alive, id] {
      if (alive->self) alive->self->pump(id);
    });
  });
  // The reply is stored before begin, and the pump right after it answers a head that has already
  // arrived.
  entry.pendingSend.emplace(std::move(reply));
  transport_.begin(id, entry.request, entry.transfer);
  pump(id);
}

void HttpBridge::httpRead(protocol::HttpRequestRef request, TypedReply<protocol::HttpBodyChunk> reply) {
  const std::uint32_t id = request.rid;
  auto it = requests_.find(id);
  if (it == requests_.end()) return reply.reject(gone(id));
  Entry& entry = it->second;
  // Reading is refused until send has resolved with a head.
  if (!entry.headDelivered)
    return reply.reject("http.read: request " + std::to_string(id) + " has no response head yet");
  if (entry.pendingRead)
    return reply.reject("http.read: a read of request " + std::to_string(id) + " is waiting already");
  entry.pendingRead.emplace(std::move(reply));
  pump(id);
}

void HttpBridge::httpCancel(protocol::HttpRequestRef request, TypedReply<protocol::NoAnswer> reply) {
  // drop ignores an unknown or already dropped id, so cancel and release always resolve.
  drop(request.rid, "request cancelled");
  reply.resolve(protocol::NoAnswer{});
}

void HttpBridge::httpRelease(protocol::HttpRequestRef request, TypedReply<protocol::NoAnswer> reply) {
  drop(request.rid, "response body released");
  reply.resolve(protocol::NoAnswer{});
}

void HttpBridge::drop(std::uint32_t id, std::string_view why) {
  // Extracting first means the id is already gone from the map when its replies are rejected
  // below.
  auto node = requests_.extract(id);
  if (!node) return;
  Entry& entry = node.mapped();
  // Only a sent request has a transfer to abort.
  if (entry.transfer) transport_.abort(id);
  if (entry.pendingSend) entry.pendingSend->reject(std::string(why));
  if (entry.pendingRead) entry.pendingRead->reject(std::string(why));
}

void HttpBridge::pump(std::uint32_t id) {
  auto it = requests_.find(id);
  // A pump posted for an id since dropped, or not yet sent, does nothing.
  if (it == requests_.end() || !it->second.transfer) return;
  Entry& entry = it->second;

  if (entry.pendingSend) {
    auto head = entry.transfer->head();
    if (head.head) {
      entry.headDelivered = true;
      auto reply = std::move(*entry.pendingSend);
      entry.pendingSend.reset();
      reply.resolve(protocol::HttpResponseHead{id, head.head->status, std::move(head.head->statusText),
                                               std::move(head.head->url), std::move(head.head->headers)});
    } else if (!head.error.empty()) {
      // The transport finished without a head: drop rejects the send reply with that error and
      // forgets the request.
      return drop(id, head.error);
    }
  }

  if (entry.pendingRead) {
    std::string chunk, error;
    bool resume = false;
    switch (entry.transfer->take(kBodyChunkBytes, chunk, error, resume)) {
      case Transfer::State::Waiting:
        break;
      case Transfer::State::Data: {
        auto reply = std::move(*entry.pendingRead);
        entry.pendingRead.reset();
        // The transport is resumed only when take reports that a paused backlog fell under half
        // the limit.
        if (resume) transport_.resume(id);
        reply.resolve(protocol::HttpBodyChunk{std::move(chunk)});
        break;
      }
      case Transfer::State::Ended: {
        // The body is over: nothing is left to release, and a later release is harmless.
        auto reply = std::move(*entry.pendingRead);
        entry.pendingRead.reset();
        // The reply is moved out before drop, so dropping with an empty reason rejects nothing,
        // and the empty chunk tells the page the body ended.
        drop(id, "");
        reply.resolve(protocol::HttpBodyChunk{});
        break;
      }
      case Transfer::State::Failed:
        // A failed body rejects the waiting read with the transport's error and forgets the
        // request.
        drop(id, error);
        break;
    }
  }
}

}  // namespace tw::shell
