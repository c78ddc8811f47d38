// The bridge's transport on libcurl. One worker thread drives a multi handle; the main loop
// talks to it only through a command queue (begin, resume, abort) and hears back through each
// request's Transfer. No libcurl handle is ever touched by two threads.
#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "lib/core/ascii.h"
#include "lib/core/c_handle.h"
#include "shell/bridge.h"
#include "shell/ca_bundle.h"
#include "shell/request_compression.h"

namespace tw::shell {
namespace {

using Easy = CHandle<CURL, curl_easy_cleanup>;
using Slist = CHandle<curl_slist, curl_slist_free_all>;
using Multi = CHandle<CURLM, curl_multi_cleanup>;

// A server that accepts the connection and then says nothing cannot hold a request forever;
// everything slower than this is the page's to cancel.
constexpr long kConnectTimeoutSeconds = 30;

std::string trim(std::string_view text) { return std::string(trimAscii(text)); }

struct Job {
  std::uint32_t id = 0;
  BridgeRequest request;
  std::shared_ptr<Transfer> transfer;
  Slist headers;  // outlives the handle that points at it
  Easy easy;
  char error[CURL_ERROR_SIZE] = {};
  ResponseHead head;
  bool headSent = false;

  void deliverHead() {
    if (headSent) return;
    headSent = true;
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    head.status = static_cast<int>(status);
    const char* url = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &url);
    head.url = url ? url : request.url;
    transfer->deliverHead(std::move(head));
  }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* job = static_cast<Job*>(user);
  const std::string_view line(data, size * count);
  if (job->headSent) return line.size();  // trailers
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a 1xx one, say): its status line, then its own headers.
    job->head.headers.clear();
    const std::size_t code = line.find(' ');
    const std::size_t text = code == std::string_view::npos ? code : line.find(' ', code + 1);
    job->head.statusText = text == std::string_view::npos ? "" : trim(line.substr(text + 1));
  } else if (trim(line).empty()) {
    long status = 0;
    curl_easy_getinfo(job->easy.get(), CURLINFO_RESPONSE_CODE, &status);
    // Informational answers (100 Continue, 103 Early Hints) are followed by the real one.
    if (status >= 200 || status == 101) job->deliverHead();
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    job->head.headers.add(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return line.size();
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* job = static_cast<Job*>(user);
  job->deliverHead();
  if (!job->transfer->accept(std::string_view(data, size * count))) return CURL_WRITEFUNC_PAUSE;
  return size * count;
}

class CurlTransport final : public Transport {
 public:
  CurlTransport() : multi_(curl_multi_init()) {
    worker_ = std::thread([this] { run(); });
  }

  ~CurlTransport() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_.get());
    worker_.join();
    for (auto& [id, job] : jobs_) curl_multi_remove_handle(multi_.get(), job->easy.get());
  }

  void begin(std::uint32_t id, BridgeRequest request, std::shared_ptr<Transfer> transfer) override {
    auto job = std::make_unique<Job>();
    job->id = id;
    job->request = std::move(request);
    job->transfer = std::move(transfer);
    push({Command::Begin, id, std::move(job)});
  }
  void resume(std::uint32_t id) override { push({Command::Resume, id, nullptr}); }
  void abort(std::uint32_t id) override { push({Command::Abort, id, nullptr}); }

 private:
  struct Command {
    enum Kind { Begin, Resume, Abort } kind;
    std::uint32_t id;
    std::unique_ptr<Job> job;
  };

  void push(Command command) {
    {
      std::lock_guard lock(mutex_);
      commands_.push_back(std::move(command));
    }
    curl_multi_wakeup(multi_.get());
  }

  // Worker thread from here on.
  void run() {
    while (true) {
      std::deque<Command> commands;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        commands.swap(commands_);
      }
      for (auto& command : commands) apply(command);
      int running = 0;
      curl_multi_perform(multi_.get(), &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Job* job = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &job);
        if (job) complete(*job, message->data.result);
      }
      curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    }
  }

  void apply(Command& command) {
    auto it = jobs_.find(command.id);
    switch (command.kind) {
      case Command::Begin: {
        Job& job = *command.job;
        if (auto error = configure(job); !error.empty()) {
          job.transfer->finish(error);
          return;
        }
        curl_multi_add_handle(multi_.get(), job.easy.get());
        jobs_.emplace(command.id, std::move(command.job));
        return;
      }
      case Command::Resume:
        if (it != jobs_.end()) curl_easy_pause(it->second->easy.get(), CURLPAUSE_CONT);
        return;
      case Command::Abort:
        if (it != jobs_.end()) {
          curl_multi_remove_handle(multi_.get(), it->second->easy.get());
          jobs_.erase(it);
        }
        return;
    }
  }

  void complete(Job& job, CURLcode result) {
    if (result == CURLE_OK) {
      job.deliverHead();
      job.transfer->finish("");
    } else {
      job.transfer->finish(job.error[0] ? std::string(job.error) : curl_easy_strerror(result));
    }
    curl_multi_remove_handle(multi_.get(), job.easy.get());
    jobs_.erase(job.id);
  }

  // An empty answer, or what went wrong.
  static std::string configure(Job& job) {
    job.easy.reset(curl_easy_init());
    CURL* easy = job.easy.get();
    if (!easy) return "the HTTP client could not start a request";
    // Here on the worker rather than at http.start: a 30 MB ledger takes a noticeable moment,
    // which the main loop (and so the window) must not wait for.
    compressRequestBody(job.request);
    const BridgeRequest& request = job.request;

    curl_easy_setopt(easy, CURLOPT_PRIVATE, &job);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job.error);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);

    // The compiled-in roots, and only they: no CA file or directory of the machine.
    const std::string_view roots = compiledInCaBundle();
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(easy, CURLOPT_CAINFO, static_cast<char*>(nullptr));
    curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);

    // The caller's headers exactly; libcurl's own defaults (Accept, Expect, a form
    // Content-Type for bodies) are switched off unless the caller set them.
    curl_slist* list = nullptr;
    auto add = [&list](const std::string& line) {
      if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
    };
    for (const auto& [name, value] : request.headers) add(value.empty() ? name + ";" : name + ": " + value);
    for (const char* name : {"Accept", "Expect", "Content-Type"}) {
      if (!request.headers.has(name)) add(std::string(name) + ":");
    }
    job.headers.reset(list);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    // Answers: libcurl offers every encoding it can decode and hands the page the decoded body,
    // as a browser's fetch does (the head keeps the server's Content-Encoding and Content-Length).
    // A caller that names its own Accept-Encoding gets the bytes as they came.
    if (!request.headers.has("Accept-Encoding")) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");

    const std::string& method = request.method;
    const bool sendsBody = request.body || method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (sendsBody) {
      static const char kEmpty[] = "";
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body ? request.body->size() : 0));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body ? request.body->data() : kEmpty);
      if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    return {};
  }

  Multi multi_;
  std::mutex mutex_;
  std::deque<Command> commands_;
  bool stopping_ = false;
  std::map<std::uint32_t, std::unique_ptr<Job>> jobs_;  // worker thread only
  std::thread worker_;
};

}  // namespace

std::unique_ptr<Transport> makeCurlTransport() {
  static std::once_flag initialized;
  std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return std::make_unique<CurlTransport>();
}

}  // namespace tw::shell
