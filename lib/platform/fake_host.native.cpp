/*
 * Runs the front end on a simulated host: a virtual clock with a FIFO task queue and timers, an
 * in-memory history and store, and a scripted network. Posted tasks run only when runPosted,
 * runOneTurn, runUntilIdle or advance drives them, and the environment setters and dispatch drain
 * that queue before they return. Native operations arrive as JSON text and are decoded by serve
 * for the protected per-operation handlers. An HTTP request goes from httpStart to httpSend, whose
 * timer resolves the head and stores the body for httpRead until httpRelease or httpCancel drops
 * it.
 */
#include "lib/platform/fake_host.h"

#include <algorithm>
#include <stdexcept>

#include "lib/protocol/json.h"

namespace tw {

FakeHost::FakeHost(double startMs) : now_(startMs) {}

// Ids count up from 1 and a negative delay counts as 0; the order stamp makes timers with the same
// due time fire in the order they were set.
TimerId FakeHost::setTimeout(double delayMs, std::function<void()> callback) {
  const TimerId id = nextTimer_++;
  timers_.push_back({id, now_ + std::max(0.0, delayMs), timerOrder_++, std::move(callback)});
  return id;
}

// An unknown or already fired id changes nothing.
void FakeHost::clearTimeout(TimerId id) {
  std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
}

void FakeHost::post(std::function<void()> task) { posted_.push_back(std::move(task)); }

void FakeHost::applyDomPatches(std::span<const std::uint8_t> commands) {
  // A buffer the headless document cannot apply throws, so a bad patch fails the test at once.
  if (!dom_.apply(commands)) throw std::logic_error("malformed patch buffer");
  // As in the page: boxes asked for are answered on a later turn.
  for (auto id : dom_.takeMeasureRequests()) {
    post([this, id] {
      const Node* n = dom_.node(id);
      // By this turn a later patch may have removed the node, or no handler may be set; in either
      // case the measurement is dropped.
      if (!n || !eventHandler_) return;
      DomEvent e = domEvent("measure", id);
      e.clientX = n->x;
      e.clientY = n->y;
      e.width = n->width;
      e.height = n->height;
      eventHandler_(e);
    });
  }
}

void FakeHost::runPosted() {
  // Bounded so that a task that always re-posts itself fails the test instead of hanging it.
  for (int i = 0; i < 100000 && !posted_.empty(); ++i) {
    // Tasks posted by a running task join the same queue and run in this call, in FIFO order.
    auto task = std::move(posted_.front());
    posted_.pop_front();
    task();
  }
  if (!posted_.empty()) throw std::logic_error("posted tasks never settle");
}

bool FakeHost::runOneTurn() {
  // Posted work goes before timers, and a single task counts as the whole turn.
  if (!posted_.empty()) {
    auto task = std::move(posted_.front());
    posted_.pop_front();
    task();
    return true;
  }
  // Earliest due time first; among equal due times, the timer that was set first.
  auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  // The clock never moves here. Only a timer already due runs, and the work it posts waits for the
  // next turn.
  if (next == timers_.end() || next->due > now_) return false;
  Timer timer = std::move(*next);
  timers_.erase(next);
  timer.callback();
  return true;
}

void FakeHost::runUntilIdle() {
  runPosted();
  // Timers already due (delay 0) belong to "now" as well.
  advance(0);
}

void FakeHost::advance(double ms) {
  // The target is fixed before any callback runs.
  const double target = now_ + std::max(0.0, ms);
  runPosted();
  // Each round searches again because callbacks may add or clear timers. Example: at 1000,
  // advance(50) fires a timer due at 1020. If that timer sets a 20 ms timer, the new one is due at
  // 1040, which is within 1050, so it fires in this same call.
  for (;;) {
    auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next == timers_.end() || next->due > target) break;
    Timer timer = std::move(*next);
    timers_.erase(next);
    // nowMs() inside the callback reads the timer's due time; max keeps the clock from going back
    // for an overdue timer.
    now_ = std::max(now_, timer.due);
    timer.callback();
    runPosted();
  }
  now_ = target;
}

void FakeHost::pushLocation(const std::string& path) {
  // Forward entries are dropped first: with [/, /a, /b] at index 0, pushing /c leaves [/, /c] at
  // index 1. No popped signal is emitted.
  history_.resize(historyIndex_ + 1);
  history_.push_back(path);
  ++historyIndex_;
}

void FakeHost::replaceLocation(const std::string& path) { history_[historyIndex_] = path; }

void FakeHost::setLocation(const std::string& path) {
  // Starts a fresh one-entry history without emitting anything.
  history_ = {path};
  historyIndex_ = 0;
}

void FakeHost::goBack() {
  if (historyIndex_ == 0) return;
  --historyIndex_;
  // Listeners get the path that is now current, and their posted work runs before this returns.
  locationPopped_.emit(history_[historyIndex_]);
  runPosted();
}

void FakeHost::goForward() {
  if (historyIndex_ + 1 >= history_.size()) return;
  ++historyIndex_;
  locationPopped_.emit(history_[historyIndex_]);
  runPosted();
}

std::optional<std::string> FakeHost::storageGet(const std::string& key) {
  auto it = storage_.find(key);
  if (it == storage_.end()) return std::nullopt;
  return it->second;
}

Result<void> FakeHost::storageSet(const std::string& key, const std::string& value) {
  // While writes fail, the old value stays and the caller gets a STORAGE_FULL error.
  if (failStorageWrites_) return Error{"STORAGE_FULL", "The storage quota has been exceeded."};
  storage_[key] = value;
  return Ok{};
}

std::vector<std::string> FakeHost::storageKeys() {
  // Keys come back in std::map order, sorted.
  std::vector<std::string> keys;
  for (const auto& [k, v] : storage_) keys.push_back(k);
  return keys;
}

void FakeHost::randomBytes(std::span<std::uint8_t> out) {
  // Deterministic on purpose: tests must be repeatable (splitmix64).
  for (auto& byte : out) {
    // The state advances once per byte, and seedRandom XORs into the same state, so differently
    // seeded hosts draw different sequences.
    randomState_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = randomState_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    byte = static_cast<std::uint8_t>(z ^ (z >> 31));
  }
}

void FakeHost::log(LogLevel level, const std::string& line) { logs_.push_back({level, line}); }

bool FakeHost::logged(const std::string& fragment) const {
  return std::any_of(logs_.begin(), logs_.end(),
                     [&](const LogLine& l) { return l.text.find(fragment) != std::string::npos; });
}

void FakeHost::resize(double width, double height) {
  // The value is updated before the signal, so listeners reading viewportSize() see the new size.
  // The setters below follow the same order.
  viewport_ = {width, height};
  viewportChanged_.emit(viewport_);
  runPosted();
}

void FakeHost::setOnline(bool online) {
  online_ = online;
  onlineChanged_.emit(online);
  runPosted();
}

void FakeHost::setVisible(bool visible) {
  visible_ = visible;
  visibilityChanged_.emit(visible);
  runPosted();
}

void FakeHost::setDarkAppearance(bool dark) {
  dark_ = dark;
  appearanceChanged_.emit(dark);
  runPosted();
}

// ---- network, keychain and dialogs ----

FakeHost::FakeAnswer FakeHost::json(int status, std::string body, double delayMs) {
  // Only the listed codes get a status text, so 403, for example, gets an empty one. The JSON
  // content-type header is set for every status.
  FakeAnswer a;
  a.status = status;
  a.statusText = status == 200   ? "OK"
                 : status == 201 ? "Created"
                 : status == 204 ? "No Content"
                 : status == 400 ? "Bad Request"
                 : status == 401 ? "Unauthorized"
                 : status == 404 ? "Not Found"
                 : status == 409 ? "Conflict"
                 : status == 429 ? "Too Many Requests"
                 : status == 500 ? "Internal Server Error"
                                 : "";
  a.headers = {{"content-type", "application/json"}};
  a.body = std::move(body);
  a.delayMs = delayMs;
  return a;
}

FakeHost::FakeAnswer FakeHost::unreachable(std::string error, double delayMs) {
  FakeAnswer a;
  // httpSend checks the transport error first, so status and body are never used for this answer.
  a.transportError = std::move(error);
  a.delayMs = delayMs;
  return a;
}

namespace {

// One operation as a host serves it: the arguments read from their JSON text, the handler's
// answer written back as JSON text, the handler's refusal passed on unchanged.
template <NativeOperation kOperation, class Host, class Handler>
Task<Result<std::string>> serve(std::string arguments, std::string payload, Host* host, Handler handler) {
  using Signature = protocol::NativeSignature<kOperation>;
  const std::string op(protocol::describe(kOperation).op);
  // Parsing does not throw: text that is not JSON gives a discarded value, which is reported with
  // the op name.
  const auto json = protocol::Json::parse(arguments, nullptr, false);
  if (json.is_discarded()) co_return Error{"NATIVE", op + ": the arguments are not JSON"};
  auto decoded = Signature::Arguments::fromJson(json);
  if (!decoded) co_return Error{"NATIVE", op + ": " + decoded.error().message};
  // The raw payload travels beside the JSON and is joined to the decoded arguments before the
  // handler sees them.
  protocol::attachPayload(decoded.value(), std::move(payload));
  // A member pointer to a virtual handler still dispatches virtually, so a derived test host gets
  // its own override.
  auto answer = co_await (host->*handler)(decoded.value());
  // A handler's error is passed on unchanged, without the op prefix.
  if (!answer) co_return answer.error();
  co_return protocol::dumpJson(answer.value().toJson());
}

}  // namespace

Task<Result<std::string>> FakeHost::callNative(NativeOperation operation, std::string arguments,
                                               std::string_view payload) {
  // The copy a page makes when it hands the bytes to fetch: the caller's buffer is not kept.
  switch (operation) {
// Expands to one case per operation listed in native_operations.def.
#define TW_NATIVE_OPERATION(call, wire, service, permission, Arguments, Answer, what) \
  case NativeOperation::call:                                                         \
    return serve<NativeOperation::call>(std::move(arguments), std::string(payload), this, &FakeHost::call);
#include "lib/protocol/native_operations.def"
#undef TW_NATIVE_OPERATION
  }
  // Reached only for a value outside the listed operations.
  return resolved(Result<std::string>(Error{"NATIVE", "unknown operation"}));
}

Task<Result<protocol::HttpRequestRef>> FakeHost::httpStart(const HttpRequest& request) {
  // The same id later names the response body.
  const std::uint32_t id = nextRequestId_++;
  // Only records the request; nothing reaches the network or requests() until httpSend.
  pending_[id].request = request;
  return resolved(Result<protocol::HttpRequestRef>(protocol::HttpRequestRef{id}));
}

Task<Result<HttpResponseHead>> FakeHost::httpSend(const protocol::HttpRequestRef& request) {
  const std::uint32_t requestId = request.rid;
  auto it = pending_.find(requestId);
  // A second send, or an id that was never started or was already answered, fails at once.
  if (it == pending_.end() || it->second.sent)
    return resolved(Result<HttpResponseHead>(Error{"BRIDGE", "unknown request"}));
  PendingRequest& p = it->second;
  p.sent = true;
  p.head.emplace();
  auto task = p.head->task();
  // Cancelled before sending: the head fails at once and the network function is never asked.
  if (p.cancelled) {
    p.head->resolve(Error{"BRIDGE", "request cancelled"});
    return task;
  }
  requests_.push_back(p.request);
  // Without a scripted network, every request fails as a transport error.
  const FakeAnswer answer = network_ ? network_(p.request) : unreachable("no network in this test");
  // A hanging answer sets no timer, so the head stays open until httpCancel resolves it.
  if (answer.hang) return task;
  // Even with a delay of 0, the answer arrives only once the clock is driven.
  p.timer = setTimeout(answer.delayMs, [this, requestId, answer] {
    auto found = pending_.find(requestId);
    if (found == pending_.end()) return;
    // The deferred is taken out before the erase destroys its entry. Because the entry is erased
    // before the head resolves, openRequests() already excludes it.
    auto head = *found->second.head;
    pending_.erase(found);
    if (answer.transportError) {
      head.resolve(Error{"BRIDGE", *answer.transportError});
      return;
    }
    HttpResponseHead out;
    // The body id is the request id, so httpRead and httpRelease find the body under the same rid.
    out.bodyId = requestId;
    out.status = answer.status;
    out.statusText = answer.statusText;
    out.url = "";
    out.headers = answer.headers;
    // The body is stored before the head resolves, so it is there for reads that start from the
    // head's continuation.
    bodies_[requestId].remaining = answer.body;
    head.resolve(out);
  });
  return task;
}

Task<Result<protocol::HttpBodyChunk>> FakeHost::httpRead(const protocol::HttpRequestRef& body) {
  using Chunk = Result<protocol::HttpBodyChunk>;
  // Every read is counted, including failed ones and reads past the end.
  ++bodyReads_;
  auto it = bodies_.find(body.rid);
  // A body that was released, cancelled or not yet answered reads as an error.
  if (it == bodies_.end()) return resolved(Chunk(Error{"BRIDGE", "body released"}));
  std::string& rest = it->second.remaining;
  // An empty chunk marks the end, and further reads keep returning it.
  if (rest.empty()) return resolved(Chunk(protocol::HttpBodyChunk{}));
  // Example: a 2500-byte body with a chunk size of 1024 reads as 1024, 1024 and 452 bytes, then
  // the empty chunk.
  std::string chunk = rest.substr(0, bodyChunkSize);
  rest.erase(0, chunk.size());
  return resolved(Chunk(protocol::HttpBodyChunk{std::move(chunk)}));
}

Task<Result<protocol::NoAnswer>> FakeHost::httpCancel(const protocol::HttpRequestRef& request) {
  const std::uint32_t requestId = request.rid;
  auto it = pending_.find(requestId);
  // With no pending entry the head was already answered, or the id is unknown, so only any unread
  // body is dropped.
  if (it == pending_.end()) {
    bodies_.erase(requestId);
    return resolved(Result<protocol::NoAnswer>(protocol::NoAnswer{}));
  }
  it->second.cancelled = true;
  // Clearing the timer stops an answer that was already scheduled.
  if (it->second.timer) clearTimeout(*it->second.timer);
  // A sent request fails with a cancelled error and leaves pending_. An unsent one keeps only the
  // flag, which makes its later httpSend fail.
  if (it->second.head) {
    auto head = *it->second.head;
    pending_.erase(it);
    head.resolve(Error{"BRIDGE", "request cancelled"});
  }
  return resolved(Result<protocol::NoAnswer>(protocol::NoAnswer{}));
}

Task<Result<protocol::NoAnswer>> FakeHost::httpRelease(const protocol::HttpRequestRef& body) {
  // Releases are counted per id before erasing, even for an id with no body, so a test can see a
  // second release.
  ++releases_[body.rid];
  bodies_.erase(body.rid);
  return resolved(Result<protocol::NoAnswer>(protocol::NoAnswer{}));
}

std::size_t FakeHost::openRequests() const { return pending_.size(); }

Task<Result<protocol::StoredToken>> FakeHost::readRefreshToken(const protocol::NoArguments&) {
  // A set failure text fails every call, whatever token is stored.
  if (keychainFailure) return resolved(Result<protocol::StoredToken>(Error{"KEYCHAIN", *keychainFailure}));
  return resolved(Result<protocol::StoredToken>(protocol::StoredToken{keychainToken}));
}

Task<Result<protocol::NoAnswer>> FakeHost::writeRefreshToken(const protocol::TokenUpdate& update) {
  if (keychainFailure) return resolved(Result<protocol::NoAnswer>(Error{"KEYCHAIN", *keychainFailure}));
  // While the keychain is set to fail, nothing is written.
  keychainToken = update.token;
  return resolved(Result<protocol::NoAnswer>(protocol::NoAnswer{}));
}

Task<Result<protocol::PressedButton>> FakeHost::showMessageDialog(const MessageDialog& dialog) {
  dialogs_.push_back(dialog);
  // The dialog is modal: its answer arrives on a later turn of the loop, as a click would.
  Deferred<Result<protocol::PressedButton>> answer;
  const std::string pressed =
      dialogAnswer_ ? dialogAnswer_(dialog) : (dialog.buttons.empty() ? "" : dialog.buttons.front());
  // The answer goes through the posted queue, so the caller sees it only once the loop is driven.
  post([answer, pressed] { answer.resolve(Result<protocol::PressedButton>(protocol::PressedButton{pressed})); });
  return answer.task();
}

// ---- user actions ----

int FakeHost::dispatch(DomEvent event) {
  // Without a handler the answer is 0, which is kEventDefault; posted work runs afterwards either
  // way.
  int outcome = eventHandler_ ? eventHandler_(event) : 0;
  runPosted();
  return outcome;
}

}  // namespace tw
