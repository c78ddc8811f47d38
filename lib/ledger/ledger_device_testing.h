#pragma once
// Test support: one device of a user, on a fake host of its own (its own store, clock and
// network), running the ledger stack as the application wires it (the provider, and the pending
// ledger sent at sign-in and whenever the device's network returns) against a fake server that
// several devices share. It can lose its network in the ways devices do, and restart.
#include <functional>
#include <optional>
#include <string>

#include "lib/core/task_scope.h"
#include "lib/ledger/fake_ledger_server.h"
#include "lib/ledger/ledger_stack_testing.h"
#include "lib/platform/fake_platform.h"
#include "lib/protocol/auth.h"
#include "lib/protocol/json.h"
#include "lib/storage/storage_keys.h"

namespace tw::testing {

class LedgerDevice {
 public:
  enum class Network {
    Online,
    Offline,                   // says so, and nothing gets through
    SaysOfflineButAnswers,     // a server on this machine or the local network, no default route
    SaysOnlineButUnreachable,  // the server is down, or the route to it
  };

  LedgerDevice(FakeLedgerServer& server, const std::string& name) : server_(server) {
    platform.storage()[keys::kLocalDemoDeviceId] = name;
    platform.seedRandom(std::hash<std::string>{}(name) | 1);
    platform.setNetwork([this](const HttpRequest& request) {
      // Signing in is not what is tested here: it always works, as a session restored from the
      // keychain does without the network.
      if (request.url.find("/auth/") != std::string::npos) return signInAnswer(request);
      if (!reachable_) return FakeHost::unreachable();
      return server_.answer(request);
    });
    start();
  }
  ~LedgerDevice() { stop(); }
  LedgerDevice(const LedgerDevice&) = delete;
  LedgerDevice& operator=(const LedgerDevice&) = delete;

  FakePlatform platform;

  LedgerStack& stack() { return *stack_; }
  AccountsProvider& accounts() { return stack_->accounts; }
  LedgerSync& sync() { return stack_->sync; }

  void signIn(const std::string& uid) {
    uid_ = uid;
    auto signedIn = stack_->auth.signIn(uid + "@example.com", "password");
    platform.runUntilIdle();
    if (signedIn.done() && signedIn.result().ok()) drain();
  }
  void signOut() {
    auto out = stack_->auth.signOutUser();
    platform.runUntilIdle();
  }

  void setNetwork(Network network) {
    network_ = network;
    reachable_ = network == Network::Online || network == Network::SaysOfflineButAnswers;
    platform.setOnline(network == Network::Online || network == Network::SaysOnlineButUnreachable);
  }
  Network network() const { return network_; }

  // A sign-in that always works, for the user named by the address before its "@".
  static std::string signingInEmail(const HttpRequest& request) {
    return protocol::Json::parse(request.body, nullptr, false).value("email", "");
  }
  static FakeHost::FakeAnswer signInAnswer(const HttpRequest& request) {
    const std::string email = signingInEmail(request);
    const protocol::TokenAnswer answer{
        "at", std::nullopt, std::nullopt, {email.substr(0, email.find('@')), email, {}, {}, {}}};
    return FakeHost::json(200, protocol::encode(answer));
  }

  // Lets everything under way finish, as far as the network allows.
  void settle() {
    platform.runUntilIdle();
    platform.advance(120'000);  // time-outs and retries
    platform.runUntilIdle();
  }
  // The application closes once its work settled, and starts again on the same store.
  void restart() {
    settle();
    stop();
    start();
    if (uid_) signIn(*uid_);
  }

 private:
  void start() {
    stack_.emplace(platform, "https://ledger.example/api");
    stack_->accounts.start();
    tasks_.emplace([](std::exception_ptr) {});
    onlineChanged_ = platform.onlineChanged().subscribe([this](bool online) {
      if (online) drain();
    });
  }
  void stop() {
    onlineChanged_ = {};
    tasks_.reset();
    stack_.reset();
  }
  // As the application does at sign-in and at the network's return: the pending ledger goes out,
  // and the pending-sync flag follows.
  void drain() {
    const auto& user = stack_->auth.state().user;
    if (!user) return;
    tasks_->spawn([](LedgerStack& stack, std::string uid) -> Task<void> {
      if (co_await stack.sync.drainOfflineLedgerIfAny(std::move(uid))) stack.accounts.recheckPendingSync();
    }(*stack_, user->uid));
  }

  FakeLedgerServer& server_;
  std::optional<LedgerStack> stack_;
  std::optional<TaskScope> tasks_;
  Subscription onlineChanged_;
  std::optional<std::string> uid_;
  Network network_ = Network::Online;
  bool reachable_ = true;
};

}  // namespace tw::testing
