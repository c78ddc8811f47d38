#include "lib/platform/web_platform.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

extern "C" {
// Imports from the page's JavaScript. Calls that answer later take an id here and are answered
// through the module's exports, which arrive in timerFired, runPosted, invokeDone and cipherDone.
double tw_host_now();
void tw_host_set_timeout(std::uint32_t id, double ms);
void tw_host_clear_timeout(std::uint32_t id);
void tw_host_post();
void tw_host_apply_patches(const std::uint8_t* ptr, std::uint32_t len);
double tw_host_viewport_width();
double tw_host_viewport_height();
std::uint8_t* tw_host_location();
void tw_host_push_location(const char* ptr, std::uint32_t len);
void tw_host_replace_location(const char* ptr, std::uint32_t len);
void tw_host_history_back();
std::uint8_t* tw_host_storage_get(const char* ptr, std::uint32_t len);
int tw_host_storage_set(const char* kp, std::uint32_t kl, const char* vp, std::uint32_t vl);
void tw_host_storage_remove(const char* ptr, std::uint32_t len);
std::uint8_t* tw_host_storage_keys();
int tw_host_online();
int tw_host_visible();
int tw_host_prefers_dark();
std::uint8_t* tw_host_languages();
std::uint8_t* tw_host_user_agent();
void tw_host_random(std::uint8_t* ptr, std::uint32_t len);
void tw_host_log(int level, const char* ptr, std::uint32_t len);
int tw_host_in_shell();
void tw_host_invoke(std::uint32_t callId, const char* ptr, std::uint32_t len, const char* payload,
                    std::uint32_t payloadLen);
void tw_host_aes_256_cbc(std::uint32_t callId, int encrypt, const char* key, const char* iv, const char* data,
                         std::uint32_t len);
int tw_host_md5(const char* data, std::uint32_t len, char* digest);
}

namespace tw {

namespace {

// Strings from the page arrive as one malloc'd block: a u32 length, then the UTF-8 bytes.
std::string takeHostString(std::uint8_t* block) {
  // A null block gives an empty string, so locationPath, userAgent and the list readers all treat
  // an absent answer as empty text.
  if (!block) return {};
  std::uint32_t len = 0;
  // The length is the block's first 4 bytes, read in the machine's byte order. memcpy is used
  // because the block need not be aligned for a u32.
  std::memcpy(&len, block, 4);
  std::string out(reinterpret_cast<const char*>(block + 4), len);
  std::free(block);
  return out;
}

}  // namespace

std::string takeHostBlock(char* block, std::uint32_t length) {
  // A null block gives an empty string and its length is ignored. std::free on a null pointer does
  // nothing, so the free needs no guard.
  std::string out(block ? block : "", block ? length : 0);
  std::free(block);
  return out;
}

namespace {

// Splits on newlines and drops empty lines, so a trailing newline or empty text adds no entry. For
// example, "en\n\nfr\n" gives {"en", "fr"}.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

}  // namespace

double WebPlatform::nowMs() const { return tw_host_now(); }

// Ids start at 1 and only grow. The callback is stored before the host is asked, so timerFired can
// find it. A negative delay is sent to the host as 0.
TimerId WebPlatform::setTimeout(double delayMs, std::function<void()> callback) {
  const TimerId id = nextTimer_++;
  timers_[id] = std::move(callback);
  tw_host_set_timeout(id, delayMs < 0 ? 0 : delayMs);
  return id;
}

// Only an id that is still pending reaches the host. Clearing a timer that has fired, was cleared,
// or never existed does nothing.
void WebPlatform::clearTimeout(TimerId id) {
  if (timers_.erase(id)) tw_host_clear_timeout(id);
}

// A firing for an id that was cleared is ignored.
void WebPlatform::timerFired(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // The callback is moved out and its entry erased before it runs. The callback can then set or
  // clear timers, its own id included, without touching the entry it came from.
  auto callback = std::move(it->second);
  timers_.erase(it);
  callback();
}

void WebPlatform::post(std::function<void()> task) {
  posted_.push_back(std::move(task));
  tw_host_post();
}

void WebPlatform::runPosted() {
  // Work posted while running waits for the next turn, so that the page can breathe.
  auto batch = std::move(posted_);
  // A moved-from deque is valid but its contents are unspecified, so it is cleared before new work
  // is queued. Tasks queued by the batch run on a later turn.
  posted_.clear();
  for (auto& task : batch) task();
  if (!posted_.empty()) tw_host_post();
}

void WebPlatform::applyDomPatches(std::span<const std::uint8_t> commands) {
  tw_host_apply_patches(commands.data(), static_cast<std::uint32_t>(commands.size()));
}

ViewportSize WebPlatform::viewportSize() const { return {tw_host_viewport_width(), tw_host_viewport_height()}; }

std::string WebPlatform::locationPath() const { return takeHostString(tw_host_location()); }

void WebPlatform::pushLocation(const std::string& path) {
  tw_host_push_location(path.data(), static_cast<std::uint32_t>(path.size()));
}

void WebPlatform::replaceLocation(const std::string& path) {
  tw_host_replace_location(path.data(), static_cast<std::uint32_t>(path.size()));
}

void WebPlatform::historyBack() { tw_host_history_back(); }

// Absent (a null block) differs from a stored empty value, which arrives as a block whose length
// is 0.
std::optional<std::string> WebPlatform::storageGet(const std::string& key) {
  std::uint8_t* block = tw_host_storage_get(key.data(), static_cast<std::uint32_t>(key.size()));
  if (!block) return std::nullopt;
  return takeHostString(block);
}

// The host answers nonzero when the value was stored. Zero becomes STORAGE_WRITE_FAILED.
Result<void> WebPlatform::storageSet(const std::string& key, const std::string& value) {
  if (tw_host_storage_set(key.data(), static_cast<std::uint32_t>(key.size()), value.data(),
                          static_cast<std::uint32_t>(value.size()))) {
    return Ok{};
  }
  return Error{"STORAGE_WRITE_FAILED", "The value could not be stored."};
}

void WebPlatform::storageRemove(const std::string& key) {
  tw_host_storage_remove(key.data(), static_cast<std::uint32_t>(key.size()));
}

// The keys arrive as one text, one key per line. Empty lines are dropped by lines().
std::vector<std::string> WebPlatform::storageKeys() { return lines(takeHostString(tw_host_storage_keys())); }

bool WebPlatform::isOnline() const { return tw_host_online() != 0; }
bool WebPlatform::isVisible() const { return tw_host_visible() != 0; }
bool WebPlatform::prefersDarkAppearance() const { return tw_host_prefers_dark() != 0; }
std::vector<std::string> WebPlatform::preferredLanguages() const { return lines(takeHostString(tw_host_languages())); }
std::string WebPlatform::userAgent() const { return takeHostString(tw_host_user_agent()); }
bool WebPlatform::inDesktopShell() const { return tw_host_in_shell() != 0; }

void WebPlatform::randomBytes(std::span<std::uint8_t> out) {
  tw_host_random(out.data(), static_cast<std::uint32_t>(out.size()));
}

void WebPlatform::log(LogLevel level, const std::string& line) {
  tw_host_log(static_cast<int>(level), line.data(), static_cast<std::uint32_t>(line.size()));
}

// The native and cipher calls draw their ids from the same counter, so no id is in both maps.
Task<Result<std::string>> WebPlatform::callNative(NativeOperation operation, std::string arguments,
                                                  std::string_view payload) {
  const std::uint32_t id = nextCall_++;
  auto& call = calls_[id];
  // The task is taken from the entry before the host is called. invokeDone erases that entry when
  // the answer comes.
  auto task = call.task();
  // The arguments are JSON text already; the envelope is written around them, not re-parsed.
  std::string message = "{\"op\":\"";
  message += protocol::describe(operation).op;
  message += "\",\"args\":";
  message += arguments;
  message += '}';
  // The host copies the payload before this returns.
  tw_host_invoke(id, message.data(), static_cast<std::uint32_t>(message.size()), payload.data(),
                 static_cast<std::uint32_t>(payload.size()));
  return task;
}

// Answers for unknown ids are ignored: one already answered, or one never issued. The Deferred is
// copied before the entry is erased, and the task is resolved through that copy. A failure's text
// becomes the message of a NATIVE error.
void WebPlatform::invokeDone(std::uint32_t callId, bool ok, const std::string& payload) {
  auto it = calls_.find(callId);
  if (it == calls_.end()) return;
  auto call = it->second;
  calls_.erase(it);
  if (ok)
    call.resolve(payload);
  else
    call.resolve(Error{"NATIVE", payload});
}

Task<Result<std::string>> WebPlatform::aes256Cbc(bool encrypt, const std::string& key, const std::string& iv,
                                                 std::string input) {
  // A wrong key or IV size is answered at once with an already finished task, and the host is
  // never called.
  if (key.size() != 32 || iv.size() != 16)
    return resolved(Result<std::string>(Error{"CIPHER", "AES-256-CBC takes a 32-byte key and a 16-byte IV"}));
  const std::uint32_t id = nextCall_++;
  // The input moves into the map entry. The host reads it in place until cipherDone erases the
  // entry.
  CipherCall& call = cipherCalls_[id];  // a map's entries stay where they are until erased
  call.input = std::move(input);
  auto task = call.answer.task();
  tw_host_aes_256_cbc(id, encrypt ? 1 : 0, key.data(), iv.data(), call.input.data(),
                      static_cast<std::uint32_t>(call.input.size()));
  return task;
}

Task<Result<std::string>> WebPlatform::aes256CbcEncrypt(std::string key, std::string iv, std::string plaintext) {
  return aes256Cbc(true, key, iv, std::move(plaintext));
}

Task<Result<std::string>> WebPlatform::aes256CbcDecrypt(std::string key, std::string iv, std::string ciphertext) {
  return aes256Cbc(false, key, iv, std::move(ciphertext));
}

// As with invokeDone, unknown ids are ignored and the answer is resolved through a copy taken
// before erasing. On failure the output is the error's text, carried as a CIPHER error.
void WebPlatform::cipherDone(std::uint32_t callId, bool ok, std::string output) {
  auto it = cipherCalls_.find(callId);
  if (it == cipherCalls_.end()) return;
  auto answer = it->second.answer;
  cipherCalls_.erase(it);
  if (ok)
    answer.resolve(std::move(output));
  else
    answer.resolve(Error{"CIPHER", output});
}

// The host writes 16 bytes into the digest. A zero return yields an empty string, as the test host
// does when EVP fails.
std::string WebPlatform::md5(std::string_view bytes) {
  std::string digest(16, '\0');
  if (!tw_host_md5(bytes.data(), static_cast<std::uint32_t>(bytes.size()), digest.data())) return {};
  return digest;
}

}  // namespace tw
