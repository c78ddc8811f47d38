// Test-only: stand-ins for the platform parts behind the native services, and a reply that
// records its answer. Everything completes only when the test says so, like a real main loop.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge.h"
#include "shell/keychain.h"
#include "shell/message_dialog.h"
#include "shell/native_services.h"

namespace tw::shell::testing {

struct Answer {
  bool answered = false;
  bool ok = false;
  std::string text;  // the JSON answer, or the rejection's message

  [[nodiscard]] Json json() const { return Json::parse(text); }
};

// The answer lands in `answer`, which must outlive the reply.
inline Reply record(Answer& answer) {
  return replyTo([&answer](bool ok, std::string text) {
    answer.answered = true;
    answer.ok = ok;
    answer.text = std::move(text);
  });
}

// For answers that arrive before the call returns: the caller gets a copy.
inline Reply record(std::shared_ptr<Answer> answer) {
  return replyTo([answer](bool ok, std::string text) {
    answer->answered = true;
    answer->ok = ok;
    answer->text = std::move(text);
  });
}

// A call of `op` straight to one service, its arguments read as the channel reads them.
inline void invoke(NativeService& service, std::string_view op, const Json& args, Reply reply) {
  const auto operation = protocol::findNativeOperation(op);
  if (!operation) return reply.reject("no operation " + std::string(op));
  dispatch(service, *operation, args, std::move(reply));
}

// Tasks posted "to the main loop" wait here until the test runs them.
struct FakeLoop {
  std::deque<std::function<void()>> tasks;
  PostToMainLoop poster() {
    return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
  }
  void run() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
};

struct FakeTransport final : Transport {
  struct Begun {
    BridgeRequest request;
    std::shared_ptr<Transfer> transfer;
  };
  std::map<std::uint32_t, Begun> begun;
  std::vector<std::uint32_t> resumed, aborted;

  void begin(std::uint32_t id, BridgeRequest request, std::shared_ptr<Transfer> transfer) override {
    begun[id] = Begun{std::move(request), std::move(transfer)};
  }
  void resume(std::uint32_t id) override { resumed.push_back(id); }
  void abort(std::uint32_t id) override { aborted.push_back(id); }
};

struct FakePresenter final : DialogPresenter {
  struct Shown {
    DialogRequest request;
    std::function<void(std::string)> done;
  };
  std::vector<Shown> shown;
  void present(DialogRequest request, std::function<void(std::string)> done) override {
    shown.push_back({std::move(request), std::move(done)});
  }
};

// An in-memory keychain whose calls complete when the test runs `complete`.
struct FakeKeychain final : KeychainStore {
  std::optional<std::string> stored;
  std::optional<std::string> failure;  // every call fails with this while set
  std::deque<std::function<void()>> waiting;
  std::vector<std::string> calls;

  void read(std::function<void(Result<std::optional<std::string>>)> done) override {
    calls.push_back("read");
    waiting.push_back([this, done] {
      if (failure)
        done(Error{*failure});
      else
        done(stored);
    });
  }
  void write(std::string bytes, std::function<void(Result<void>)> done) override {
    calls.push_back("write " + bytes);
    waiting.push_back([this, bytes, done] {
      if (failure) return done(Error{*failure});
      stored = bytes;
      done(Ok{});
    });
  }
  void remove(std::function<void(Result<void>)> done) override {
    calls.push_back("remove");
    waiting.push_back([this, done] {
      if (failure) return done(Error{*failure});
      stored.reset();
      done(Ok{});
    });
  }
  void complete() {
    while (!waiting.empty()) {
      auto next = std::move(waiting.front());
      waiting.pop_front();
      next();
    }
  }
};

}  // namespace tw::shell::testing
