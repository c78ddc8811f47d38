// The refresh-token keychain commands: one generic secret (service = the application id,
// account = ledger_refresh_token_v1) read, written or deleted for the page. The storage itself
// is a KeychainStore; this part decides what the page sees.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/native_services.h"

namespace tw::shell {

inline constexpr std::string_view kKeychainService = "com.corvane.ledger.macos";
inline constexpr std::string_view kKeychainAccount = "ledger_refresh_token_v1";

// Asynchronous; every completion runs on the main loop, after the call returned. Absent items
// are not failures: a read answers nothing, a removal succeeds.
class KeychainStore {
 public:
  virtual ~KeychainStore() = default;
  virtual void read(std::function<void(Result<std::optional<std::string>>)> done) = 0;
  virtual void write(std::string bytes, std::function<void(Result<void>)> done) = 0;
  virtual void remove(std::function<void(Result<void>)> done) = 0;
};

// The store on the Secret Service through libsecret (secret.keychain.cpp).
[[nodiscard]] std::unique_ptr<KeychainStore> makeSecretKeychainStore();

// The stored bytes as the page's string, or a failure naming the first invalid UTF-8 sequence.
[[nodiscard]] Result<std::optional<std::string>> tokenFromStored(std::optional<std::string> bytes);

// keychain.read {} → the token or null; keychain.write {token: string or null} → null.
// Commands run one at a time in the order they arrived, so a read after a write (even one not
// awaited) sees the write.
class KeychainCommands final : public NativeService {
 public:
  explicit KeychainCommands(KeychainStore& store) : store_(store), alive_(std::make_shared<Alive>(Alive{this})) {}
  ~KeychainCommands() override { alive_->self = nullptr; }

  [[nodiscard]] std::string_view name() const override { return "app"; }
  void call(std::string_view op, const Json& args, Reply reply) override;

 private:
  struct Command {
    bool write = false;
    std::optional<std::string> token;
    Reply reply;
  };
  struct Alive {
    KeychainCommands* self;
  };
  void runNext();
  void finish(Command& command);

  KeychainStore& store_;
  std::shared_ptr<Alive> alive_;
  std::deque<Command> queue_;
  bool running_ = false;
};

}  // namespace tw::shell
