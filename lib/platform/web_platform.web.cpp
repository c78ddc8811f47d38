#include "lib/platform/web_platform.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "lib/core/base64.h"

extern "C" {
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
void tw_host_invoke(std::uint32_t callId, const char* ptr, std::uint32_t len);
}

namespace tw {

namespace {

// Strings from the page arrive as one malloc'd block: a u32 length, then the UTF-8 bytes.
std::string takeHostString(std::uint8_t* block) {
  if (!block) return {};
  std::uint32_t len = 0;
  std::memcpy(&len, block, 4);
  std::string out(reinterpret_cast<const char*>(block + 4), len);
  std::free(block);
  return out;
}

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

TimerId WebPlatform::setTimeout(double delayMs, std::function<void()> callback) {
  const TimerId id = nextTimer_++;
  timers_[id] = std::move(callback);
  tw_host_set_timeout(id, delayMs < 0 ? 0 : delayMs);
  return id;
}

void WebPlatform::clearTimeout(TimerId id) {
  if (timers_.erase(id)) tw_host_clear_timeout(id);
}

void WebPlatform::timerFired(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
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

std::optional<std::string> WebPlatform::storageGet(const std::string& key) {
  std::uint8_t* block = tw_host_storage_get(key.data(), static_cast<std::uint32_t>(key.size()));
  if (!block) return std::nullopt;
  return takeHostString(block);
}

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

Task<Result<nlohmann::json>> WebPlatform::invoke(const std::string& op, nlohmann::json args) {
  const std::uint32_t id = nextCall_++;
  auto& call = calls_[id];
  auto task = call.task();
  const std::string message = nlohmann::json{{"op", op}, {"args", std::move(args)}}.dump();
  tw_host_invoke(id, message.data(), static_cast<std::uint32_t>(message.size()));
  return task;
}

void WebPlatform::invokeDone(std::uint32_t callId, bool ok, const std::string& payload) {
  auto it = calls_.find(callId);
  if (it == calls_.end()) return;
  auto call = it->second;
  calls_.erase(it);
  if (!ok) {
    call.resolve(Error{"NATIVE", payload});
    return;
  }
  auto json = nlohmann::json::parse(payload, nullptr, false);
  if (json.is_discarded())
    call.resolve(Error{"NATIVE", "malformed answer from the page"});
  else
    call.resolve(std::move(json));
}

namespace {

HttpHeaders headersFrom(const nlohmann::json& list) {
  HttpHeaders out;
  if (!list.is_array()) return out;
  for (const auto& pair : list) {
    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
      out.add(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return out;
}

template <class T, class F>
Task<Result<T>> mapAnswer(Task<Result<nlohmann::json>> call, F convert) {
  auto answer = co_await call;
  if (!answer.ok()) co_return answer.error();
  try {
    co_return convert(answer.value());
  } catch (const nlohmann::json::exception&) {
    co_return Error{"NATIVE", "unexpected answer from the page"};
  }
}

}  // namespace

Task<Result<std::uint32_t>> WebPlatform::httpStart(const HttpRequest& request) {
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [name, value] : request.headers) headers.push_back({name, value});
  return mapAnswer<std::uint32_t>(
      invoke("http.start",
             {{"method", request.method},
              {"url", request.url},
              {"headers", headers},
              {"body", request.body.empty() ? nlohmann::json(nullptr) : nlohmann::json(base64Encode(request.body))},
              {"maxRedirections", request.maxRedirections}}),
      [](const nlohmann::json& j) -> Result<std::uint32_t> { return j.at("rid").get<std::uint32_t>(); });
}

Task<Result<HttpResponseHead>> WebPlatform::httpSend(std::uint32_t requestId) {
  return mapAnswer<HttpResponseHead>(invoke("http.send", {{"rid", requestId}}),
                                     [](const nlohmann::json& j) -> Result<HttpResponseHead> {
                                       HttpResponseHead head;
                                       head.bodyId = j.at("rid").get<std::uint32_t>();
                                       head.status = j.at("status").get<int>();
                                       head.statusText = j.value("statusText", "");
                                       head.url = j.value("url", "");
                                       head.headers = headersFrom(j.value("headers", nlohmann::json::array()));
                                       return head;
                                     });
}

Task<Result<std::optional<std::string>>> WebPlatform::httpReadChunk(std::uint32_t bodyId) {
  return mapAnswer<std::optional<std::string>>(invoke("http.read", {{"rid", bodyId}}),
                                               [](const nlohmann::json& j) -> Result<std::optional<std::string>> {
                                                 if (j.value("done", false)) return std::optional<std::string>();
                                                 auto bytes = base64Decode(j.at("chunk").get<std::string>());
                                                 if (!bytes) return Error{"NATIVE", "malformed body chunk"};
                                                 return std::optional<std::string>(std::move(*bytes));
                                               });
}

void WebPlatform::httpCancel(std::uint32_t requestId) {
  // The outcome of a cancel does not matter to anyone: the request fails either way.
  auto ignored = invoke("http.cancel", {{"rid", requestId}});
  (void)ignored;
}

void WebPlatform::httpReleaseBody(std::uint32_t bodyId) {
  auto ignored = invoke("http.release", {{"rid", bodyId}});
  (void)ignored;
}

Task<Result<std::optional<std::string>>> WebPlatform::readRefreshToken() {
  return mapAnswer<std::optional<std::string>>(invoke("keychain.read", nlohmann::json::object()),
                                               [](const nlohmann::json& j) -> Result<std::optional<std::string>> {
                                                 if (j.is_null()) return std::optional<std::string>();
                                                 return std::optional<std::string>(j.get<std::string>());
                                               });
}

Task<Result<void>> WebPlatform::writeRefreshToken(std::optional<std::string> token) {
  return mapAnswer<void>(
      invoke("keychain.write", {{"token", token ? nlohmann::json(*token) : nlohmann::json(nullptr)}}),
      [](const nlohmann::json&) -> Result<void> { return Ok{}; });
}

Task<Result<std::string>> WebPlatform::showMessageDialog(const MessageDialog& dialog) {
  return mapAnswer<std::string>(
      invoke("dialog.message", {{"title", dialog.title ? nlohmann::json(*dialog.title) : nlohmann::json(nullptr)},
                                {"message", dialog.message},
                                {"buttons", dialog.buttons}}),
      [](const nlohmann::json& j) -> Result<std::string> { return j.at("pressed").get<std::string>(); });
}

}  // namespace tw
