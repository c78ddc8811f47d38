#pragma once
// Encrypted JSON items: values of the key-value store that casual inspection of the store should
// not read (the ledger caches). The stored text is "enc:v1:" and the Base64 of OpenSSL's salted
// container: "Salted__", an 8-byte salt fresh for every write, and the JSON text encrypted with
// AES-256-CBC under a key and IV derived as EVP_BytesToKey does (MD5, one round) from the
// passphrase under keys::kLocalDataKey and the salt. `openssl enc -aes-256-cbc -md md5 -a` reads
// and writes the same container. The passphrase sits in the same store, so this hides data from
// a glance, not from an attacker.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/core/result.h"
#include "lib/core/task.h"
#include "lib/platform/platform.h"
#include "lib/protocol/errors.h"

namespace tw {

inline constexpr std::string_view kEncryptedItemPrefix = "enc:v1:";

// The codes of what the items fail with. Two messages are fixed texts that callers and logs rely
// on: "local encryption key unavailable" and "local encrypted data cannot be decrypted".
inline constexpr const char* kLocalKeyUnavailable = "LOCAL_KEY_UNAVAILABLE";
inline constexpr const char* kLocalDataUndecryptable = "LOCAL_DATA_UNDECRYPTABLE";
inline constexpr const char* kLocalDataNotJson = "LOCAL_DATA_NOT_JSON";
inline constexpr const char* kLocalDataUnencryptable = "LOCAL_DATA_UNENCRYPTABLE";

// Outlives every call it answers (the application keeps one for the page's lifetime).
class SecureJsonStorage {
 public:
  SecureJsonStorage(Storage& storage, Environment& environment, Cipher& cipher, Scheduler& scheduler)
      : storage_(storage), environment_(environment), cipher_(cipher), scheduler_(scheduler) {}
  explicit SecureJsonStorage(Platform& platform) : SecureJsonStorage(platform, platform, platform, platform) {}

  // Nothing when the key is absent or empty. A value without the prefix is read as the plain
  // JSON that was stored before items were encrypted. Callers drop an item that fails to read.
  Task<Result<std::optional<protocol::Json>>> getEncryptedJsonItem(std::string key);
  Task<Result<void>> setEncryptedJsonItem(std::string key, protocol::Json value);
  Task<Result<void>> removeEncryptedJsonItem(std::string key);
  // The same items as JSON text, for values too large to hold as a JSON tree (the ledger
  // copies). The text stored must be JSON; the text read is not checked beyond being UTF-8, and
  // the caller's reader refuses what is not JSON.
  Task<Result<void>> setEncryptedJsonText(std::string key, std::string jsonText);
  // A text held shared (a ledger's 30 MB) is read where it lies, not copied.
  Task<Result<void>> setEncryptedJsonText(std::string key, std::shared_ptr<const std::string> jsonText);
  Task<Result<std::optional<std::string>>> getEncryptedJsonText(std::string key);

 private:
  class Turn;
  Turn takeTurn(const std::string& key);
  // The passphrase, created and stored on first use.
  Result<std::string> passphrase();
  // The stored text of an item.
  Task<Result<std::string>> encryptToItem(std::string key, std::string iv, std::string salt,
                                          std::shared_ptr<const std::string> plaintext);

  Storage& storage_;
  Environment& environment_;
  Cipher& cipher_;
  Scheduler& scheduler_;  // between the slices of a large item's cipher calls
  // Until the passphrase can be had again: one log line per outage, not one per item.
  bool keyFailureLogged_ = false;
  // The last turn taken on each key that still has one running (see Turn).
  struct LastTurn {
    std::uint64_t ticket;
    Task<void> ended;
  };
  std::map<std::string, LastTurn> lastTurns_;
  std::uint64_t nextTicket_ = 1;
};

}  // namespace tw
