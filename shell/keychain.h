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
#include <variant>
#include <vector>

#include "lib/core/result.h"
#include "shell/native_services.h"

namespace tw::shell {

inline constexpr std::string_view kKeychainService = "com.corvane.ledger.macos";
inline constexpr std::string_view kKeychainAccount = "ledger_refresh_token_v1";

// What a locked keyring answers when unlocking it failed without a word of its own (the user
// dismissed the prompt, or no prompt could be shown).
inline constexpr std::string_view kKeychainLocked =
    "the keyring that holds the refresh token is locked, and it was not unlocked";

// The copies of the item that a search of every collection found, in the order found, and
// whether each is still locked after the store tried to unlock it. Another program, or an older
// version, may have left a copy in a collection other than the default one.
enum class KeychainAction { Read, Write, Remove };
struct KeychainPlan {
  std::optional<std::size_t> use;   // the copy read, or updated by a write
  std::vector<std::size_t> remove;  // copies deleted
  bool create = false;              // a write that found no copy creates one in the default collection
};
// A read takes the first unlocked copy; a write updates one copy and removes the others, so that
// at most one remains; a removal removes them all. A copy that stays locked fails the read when
// no other copy is readable, and fails a write or removal before anything changes: a locked copy
// is a token out of reach, never an absent one, and a stale copy left behind would come back.
[[nodiscard]] Result<KeychainPlan> planKeychain(KeychainAction action, const std::vector<bool>& locked);

// Asynchronous; every completion runs on the main loop, after the call returned. Absent items
// are not failures: a read answers nothing, a removal succeeds. A locked keyring is a failure.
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

// keychain.read answers the stored token; keychain.write stores a token, or deletes it.
// Commands run one at a time in the order they arrived, so a read after a write (even one not
// awaited) sees the write.
class KeychainCommands final : public NativeService {
 public:
  explicit KeychainCommands(KeychainStore& store) : store_(store), alive_(std::make_shared<Alive>(Alive{this})) {}
  ~KeychainCommands() override { alive_->self = nullptr; }

  [[nodiscard]] std::string_view name() const override { return "app"; }
  void readRefreshToken(protocol::NoArguments arguments, TypedReply<protocol::StoredToken> reply) override;
  void writeRefreshToken(protocol::TokenUpdate update, TypedReply<protocol::NoAnswer> reply) override;

 private:
  struct Read {
    TypedReply<protocol::StoredToken> reply;
  };
  struct Write {
    protocol::TokenUpdate update;
    TypedReply<protocol::NoAnswer> reply;
  };
  using Command = std::variant<Read, Write>;
  struct Alive {
    KeychainCommands* self;
  };
  void enqueue(Command command);
  void runNext();
  void finish();

  KeychainStore& store_;
  std::shared_ptr<Alive> alive_;
  std::deque<Command> queue_;
  bool running_ = false;
};

}  // namespace tw::shell
