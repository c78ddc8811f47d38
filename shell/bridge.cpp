#include "shell/bridge.h"

#include <algorithm>
#include <cctype>

#include "lib/core/ascii.h"
#include "lib/core/base64.h"

namespace tw::shell {

// ---- Transfer ----

void Transfer::deliverHead(ResponseHead head) {
  {
    std::lock_guard lock(mutex_);
    if (head_) return;
    head_ = std::move(head);
  }
  changed_();
}

bool Transfer::accept(std::string_view bytes) {
  {
    std::lock_guard lock(mutex_);
    if (buffer_.size() - readPos_ >= kBodyBufferBytes) {
      paused_ = true;
      return false;
    }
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
    if (finished_) return;
    finished_ = true;
    error_ = std::move(error);
  }
  changed_();
}

Transfer::Head Transfer::head() {
  std::lock_guard lock(mutex_);
  if (head_) return {head_, {}};
  if (finished_) return {std::nullopt, error_.empty() ? "the server closed the connection without a response" : error_};
  return {};
}

Transfer::State Transfer::take(std::size_t max, std::string& out, std::string& error, bool& resume) {
  std::lock_guard lock(mutex_);
  resume = false;
  if (const std::size_t available = buffer_.size() - readPos_; available > 0) {
    const std::size_t n = std::min(available, max);
    out.assign(buffer_, readPos_, n);
    readPos_ += n;
    if (readPos_ == buffer_.size()) buffer_.clear(), readPos_ = 0;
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
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kExtra.find(c) != std::string_view::npos;
  });
}

bool isFieldValue(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

constexpr std::string_view kStart = "http.start";

}  // namespace

Result<BridgeRequest> parseStartArguments(const Json& args) {
  BridgeRequest request;
  auto method = args::string(kStart, args, "method");
  if (!method) return method.error();
  if (!isToken(method.value())) return Error{"http.start: method \"" + method.value() + "\" is not an HTTP method"};
  request.method = std::move(method).value();

  auto url = args::string(kStart, args, "url");
  if (!url) return url.error();
  request.url = std::move(url).value();

  if (const auto h = args.find("headers"); h != args.end() && !h->is_null()) {
    if (!h->is_array()) return Error{"http.start: headers must be a list of [name, value] pairs"};
    for (const auto& pair : *h) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return Error{"http.start: every header must be a [name, value] pair of strings, not " + args::shown(pair)};
      }
      std::string name = pair[0].get<std::string>(), value = pair[1].get<std::string>();
      if (!isToken(name)) return Error{"http.start: header name \"" + name + "\" is not an HTTP token"};
      if (!isFieldValue(value)) return Error{"http.start: the value of header " + name + " has a line break or NUL"};
      for (std::string_view framing : {"Host", "Content-Length", "Transfer-Encoding"}) {
        if (equalsIgnoringCase(name, framing))
          return Error{"http.start: header " + name + " is set by the bridge itself"};
      }
      request.headers.add(std::move(name), std::move(value));
    }
  }

  auto bodyTooLarge = [](std::size_t bytes) {
    return Error{"http.start: request body of " + std::to_string(bytes) + " bytes refused: the bridge sends at most " +
                 std::to_string(kMaxRequestBodyBytes) + " bytes"};
  };
  if (const auto b = args.find("body"); b != args.end() && b->is_binary()) {
    const auto& bytes = b->get_binary();
    if (bytes.size() > kMaxRequestBodyBytes) return bodyTooLarge(bytes.size());
    request.body = std::string(bytes.begin(), bytes.end());
  } else if (b != args.end() && !b->is_null()) {
    if (!b->is_string()) return Error{"http.start: body must be bytes, base64 text or null"};
    const auto& text = b->get_ref<const std::string&>();
    // Refuse on the text's length first: no need to decode 40 MiB only to throw it away.
    if (text.size() / 4 * 3 > kMaxRequestBodyBytes + 3) {
      return Error{"http.start: request body of about " + std::to_string(text.size() / 4 * 3) +
                   " bytes refused: the bridge sends at most " + std::to_string(kMaxRequestBodyBytes) + " bytes"};
    }
    auto bytes = tw::base64Decode(text);
    if (!bytes) return Error{"http.start: body is not valid base64"};
    if (bytes->size() > kMaxRequestBodyBytes) return bodyTooLarge(bytes->size());
    request.body = std::move(*bytes);
  }

  auto compress = args::optionalBoolean(kStart, args, "compressBody");
  if (!compress) return compress.error();
  request.compressBody = compress.value();

  if (const auto r = args.find("maxRedirections"); r != args.end() && !r->is_null()) {
    if (!r->is_number() || r->get<double>() != 0)
      return Error{"http.start: maxRedirections must be 0: the bridge never follows redirects"};
  }
  return request;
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
  reset();
}

void HttpBridge::reset() {
  while (!requests_.empty()) drop(requests_.begin()->first, "the page that made the request went away");
}

void HttpBridge::call(std::string_view op, const Json& args, Reply reply) {
  if (op == "http.start") return start(args, std::move(reply));
  auto id = args::id(op, args, "rid");
  if (!id) return reply.reject(id.error().message);
  if (op == "http.send") return send(id.value(), std::move(reply));
  if (op == "http.read") return read(id.value(), std::move(reply));
  if (op == "http.cancel") {
    cancel(id.value());
    return reply.resolve(nullptr);
  }
  if (op == "http.release") {
    release(id.value());
    return reply.resolve(nullptr);
  }
  reply.reject("command " + std::string(op) + " not found");
}

std::string HttpBridge::gone(std::uint32_t id) const {
  if (id == 0 || id >= nextId_) return "unknown request " + std::to_string(id);
  return "request " + std::to_string(id) + " was cancelled, failed, ended or released";
}

void HttpBridge::start(const Json& args, Reply reply) {
  auto request = parseStartArguments(args);
  if (!request) return reply.reject(request.error().message);
  auto admitted = scope_.admit(request.value().url);
  if (!admitted) return reply.reject(admitted.error().message);
  if (requests_.size() >= kMaxOpenRequests) {
    return reply.reject("http.start: " + std::to_string(kMaxOpenRequests) +
                        " requests are open already; release or cancel some first");
  }
  request.value().url = std::move(admitted).value();
  const std::uint32_t id = nextId_++;
  requests_.emplace(id, Entry{std::move(request).value(), nullptr, false, std::nullopt, std::nullopt});
  reply.resolve({{"rid", id}});
}

void HttpBridge::send(std::uint32_t id, Reply reply) {
  auto it = requests_.find(id);
  if (it == requests_.end()) return reply.reject(gone(id));
  Entry& entry = it->second;
  if (entry.transfer) return reply.reject("http.send: request " + std::to_string(id) + " was sent already");
  entry.transfer = std::make_shared<Transfer>([post = post_, alive = alive_, id] {
    post([alive, id] {
      if (alive->self) alive->self->pump(id);
    });
  });
  entry.pendingSend.emplace(std::move(reply));
  transport_.begin(id, entry.request, entry.transfer);
  pump(id);
}

void HttpBridge::read(std::uint32_t id, Reply reply) {
  auto it = requests_.find(id);
  if (it == requests_.end()) return reply.reject(gone(id));
  Entry& entry = it->second;
  if (!entry.headDelivered)
    return reply.reject("http.read: request " + std::to_string(id) + " has no response head yet");
  if (entry.pendingRead)
    return reply.reject("http.read: a read of request " + std::to_string(id) + " is waiting already");
  entry.pendingRead.emplace(std::move(reply));
  pump(id);
}

void HttpBridge::cancel(std::uint32_t id) {
  if (requests_.count(id)) drop(id, "request cancelled");
}

void HttpBridge::release(std::uint32_t id) {
  if (requests_.count(id)) drop(id, "response body released");
}

void HttpBridge::drop(std::uint32_t id, std::string_view why) {
  auto node = requests_.extract(id);
  if (!node) return;
  Entry& entry = node.mapped();
  if (entry.transfer) transport_.abort(id);
  if (entry.pendingSend) entry.pendingSend->reject(std::string(why));
  if (entry.pendingRead) entry.pendingRead->reject(std::string(why));
}

void HttpBridge::pump(std::uint32_t id) {
  auto it = requests_.find(id);
  if (it == requests_.end() || !it->second.transfer) return;
  Entry& entry = it->second;

  if (entry.pendingSend) {
    auto head = entry.transfer->head();
    if (head.head) {
      Json headers = Json::array();
      for (const auto& [name, value] : head.head->headers) headers.push_back({name, value});
      entry.headDelivered = true;
      auto reply = std::move(*entry.pendingSend);
      entry.pendingSend.reset();
      reply.resolve({{"rid", id},
                     {"status", head.head->status},
                     {"statusText", head.head->statusText},
                     {"url", head.head->url},
                     {"headers", std::move(headers)}});
    } else if (!head.error.empty()) {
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
        if (resume) transport_.resume(id);
        reply.resolve({{"chunk", tw::base64Encode(chunk)}});
        break;
      }
      case Transfer::State::Ended: {
        // The body is over: nothing is left to release, and a later release is harmless.
        auto reply = std::move(*entry.pendingRead);
        entry.pendingRead.reset();
        drop(id, "");
        reply.resolve({{"done", true}});
        break;
      }
      case Transfer::State::Failed:
        drop(id, error);
        break;
    }
  }
}

}  // namespace tw::shell
