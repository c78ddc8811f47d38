#include "lib/storage/secure_json_storage.h"

#include <array>
#include <span>

#include "lib/core/base64.h"
#include "lib/core/utf8.h"
#include "lib/logging/log.h"
#include "lib/protocol/json.h"
#include "lib/storage/storage_keys.h"

namespace tw {

namespace {

constexpr std::string_view kSaltedMagic = "Salted__";
constexpr std::size_t kSaltSize = 8;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kHeaderSize = kSaltedMagic.size() + kSaltSize;
// The container's head: the header and the first two ciphertext bytes, six whole Base64 groups,
// which a read decodes apart from the rest.
constexpr std::size_t kHeadBytes = kHeaderSize + 2;
constexpr std::size_t kHeadChars = kHeadBytes / 3 * 4;
static_assert(kHeadBytes % 3 == 0);
// And encrypted this many bytes (whole blocks) per call of the cipher: a browser's Web Crypto may
// run on the page's own thread, about 4 ms per MiB.
constexpr std::size_t kCipherSlice = 1u << 20;

Error keyUnavailable() { return Error{kLocalKeyUnavailable, "local encryption key unavailable"}; }
Error undecryptable() { return Error{kLocalDataUndecryptable, "local encrypted data cannot be decrypted"}; }

struct KeyAndIv {
  std::string key;
  std::string iv;
};

// EVP_BytesToKey with MD5 and one round: D1 = MD5(passphrase + salt), Di = MD5(Di-1 +
// passphrase + salt), concatenated until there are bytes for the key and then the IV.
std::optional<KeyAndIv> deriveKeyAndIv(Cipher& cipher, std::string_view passphrase, std::string_view salt) {
  std::string material;
  std::string block;
  while (material.size() < kKeySize + kBlockSize) {
    std::string input = block;
    input.append(passphrase).append(salt);
    block = cipher.md5(input);
    if (block.size() != 16) return std::nullopt;
    material += block;
  }
  return KeyAndIv{material.substr(0, kKeySize), material.substr(kKeySize, kBlockSize)};
}

std::string lowerHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

Result<std::optional<protocol::Json>> parseItem(std::string_view text) {
  auto json = protocol::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return Error{kLocalDataNotJson, "local data is not valid JSON"};
  return std::optional<protocol::Json>(std::move(json));
}

}  // namespace

// Calls on one key run one after another, in the order they were made. The cipher answers
// asynchronously, and Web Crypto does not promise to answer in order: without turns a large
// write could land after a later small one, or after a removal, and bring back data that was
// meant to be gone (a signed-out user's ledger).
class SecureJsonStorage::Turn {
 public:
  Turn(SecureJsonStorage& owner, std::string key, std::uint64_t ticket, Task<void> previous, Deferred<void> ended)
      : owner_(owner),
        key_(std::move(key)),
        ticket_(ticket),
        previous_(std::move(previous)),
        ended_(std::move(ended)) {}
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() {
    auto last = owner_.lastTurns_.find(key_);
    if (last != owner_.lastTurns_.end() && last->second.ticket == ticket_) owner_.lastTurns_.erase(last);
    ended_.resolve();
  }
  // Finishes when every earlier turn on the key has ended.
  const Task<void>& ready() const { return previous_; }

 private:
  SecureJsonStorage& owner_;
  std::string key_;
  std::uint64_t ticket_;
  Task<void> previous_;
  Deferred<void> ended_;
};

SecureJsonStorage::Turn SecureJsonStorage::takeTurn(const std::string& key) {
  auto previous = resolved();
  if (auto last = lastTurns_.find(key); last != lastTurns_.end()) previous = last->second.ended;
  Deferred<void> ended;
  const std::uint64_t ticket = nextTicket_++;
  lastTurns_.insert_or_assign(key, LastTurn{ticket, ended.task()});
  return Turn(*this, key, ticket, std::move(previous), std::move(ended));
}

Result<std::string> SecureJsonStorage::passphrase() {
  // Any stored text is taken as it is: it is what the existing items were written with.
  if (auto stored = storage_.storageGet(keys::kLocalDataKey); stored && !stored->empty()) {
    keyFailureLogged_ = false;
    return *stored;
  }
  // Created synchronously, so two first writes cannot each make their own.
  std::array<std::uint8_t, 32> random{};
  environment_.randomBytes(random);
  std::string created = lowerHex(random);
  if (auto saved = storage_.storageSet(keys::kLocalDataKey, created); !saved) {
    if (!keyFailureLogged_) logError(environment_, "secureJsonStorage.webKey", saved.error().message);
    keyFailureLogged_ = true;
    return keyUnavailable();
  }
  keyFailureLogged_ = false;
  return created;
}

// The stored text: the prefix and the Base64 of the container, which is "Salted__", the salt and
// the AES-256-CBC ciphertext, never put together whole. The cipher runs a slice per call. It pads
// every call: a slice of whole blocks comes back with one whole block of padding, which is
// dropped, and the slice's last ciphertext block is the IV of the next, as chaining would have
// made it. Only the last slice keeps its padding, so the bytes are those of one call over the
// whole text. While the cipher works on a slice (Web Crypto off the page's thread), the one
// before it is written as Base64. Each slice waits for a turn of its own: Web Crypto may answer
// within the task that asked (a promise's continuation is no new task), and the whole text would
// then be encrypted in one.
Task<Result<std::string>> SecureJsonStorage::encryptToItem(std::string key, std::string iv, std::string salt,
                                                           std::shared_ptr<const std::string> shared) {
  const std::string_view plaintext = *shared;
  std::string item(kEncryptedItemPrefix);
  item.reserve(item.size() + (kHeaderSize + plaintext.size() + kBlockSize + 2) / 3 * 4);
  // Container bytes not yet written as Base64: fewer than a group, then the latest slice.
  std::string unwritten(kSaltedMagic);
  unwritten += salt;
  for (std::size_t at = 0;; at += kCipherSlice) {
    const bool last = plaintext.size() - at <= kCipherSlice;
    // Named locals: GCC 12 destroys temporaries in a co_await expression twice.
    std::string sliceKey = key, sliceIv = iv, text(plaintext.substr(at, last ? std::string_view::npos : kCipherSlice));
    Task<Result<std::string>> encrypting =
        cipher_.aes256CbcEncrypt(std::move(sliceKey), std::move(sliceIv), std::move(text));
    const std::size_t whole = unwritten.size() / 3 * 3;
    appendBase64(item, std::string_view(unwritten).substr(0, whole));
    unwritten.erase(0, whole);
    auto slice = co_await encrypting;
    if (!slice) co_return slice.error();
    if (last) {
      unwritten += *slice;
      break;
    }
    if (slice->size() != kCipherSlice + kBlockSize) co_return Error{"CIPHER", "the cipher answered a slice short"};
    unwritten.append(*slice, 0, kCipherSlice);
    iv.assign(*slice, kCipherSlice - kBlockSize, kBlockSize);
    co_await nextTurn(scheduler_);
  }
  appendBase64(item, unwritten);
  co_return item;
}

Task<Result<void>> SecureJsonStorage::setEncryptedJsonItem(std::string key, protocol::Json value) {
  return setEncryptedJsonText(std::move(key), protocol::dumpJson(value));
}

Task<Result<void>> SecureJsonStorage::setEncryptedJsonText(std::string key, std::string plaintext) {
  return setEncryptedJsonText(std::move(key), std::make_shared<const std::string>(std::move(plaintext)));
}

Task<Result<void>> SecureJsonStorage::setEncryptedJsonText(std::string key,
                                                           std::shared_ptr<const std::string> plaintext) {
  const Turn turn = takeTurn(key);
  co_await turn.ready();
  auto phrase = passphrase();
  if (!phrase) co_return phrase.error();
  std::string salt(kSaltSize, '\0');
  environment_.randomBytes(std::span(reinterpret_cast<std::uint8_t*>(salt.data()), salt.size()));
  auto keyAndIv = deriveKeyAndIv(cipher_, *phrase, salt);
  if (!keyAndIv) co_return keyUnavailable();
  auto item =
      co_await encryptToItem(std::move(keyAndIv->key), std::move(keyAndIv->iv), std::move(salt), std::move(plaintext));
  if (!item) co_return Error{kLocalDataUnencryptable, "local data cannot be encrypted: " + item.error().message};
  co_return storage_.storageSet(key, *item);
}

Task<Result<std::optional<protocol::Json>>> SecureJsonStorage::getEncryptedJsonItem(std::string key) {
  auto text = co_await getEncryptedJsonText(std::move(key));
  if (!text) co_return text.error();
  if (!*text) co_return std::optional<protocol::Json>();
  co_return parseItem(**text);
}

Task<Result<std::optional<std::string>>> SecureJsonStorage::getEncryptedJsonText(std::string key) {
  using Answer = Result<std::optional<std::string>>;
  const Turn turn = takeTurn(key);
  co_await turn.ready();
  auto stored = storage_.storageGet(key);
  if (!stored || stored->empty()) co_return Answer(std::nullopt);
  const std::string_view text = *stored;
  if (!text.starts_with(kEncryptedItemPrefix)) co_return Answer(std::move(stored));
  auto phrase = passphrase();
  if (!phrase) co_return phrase.error();
  // The container's head is decoded apart, so that the ciphertext of tens of megabytes is decoded
  // into a buffer of its own and never copied out of the whole container.
  const std::string_view encoded = text.substr(kEncryptedItemPrefix.size());
  if (encoded.size() <= kHeadChars) co_return undecryptable();
  const auto head = base64Decode(encoded.substr(0, kHeadChars));
  if (!head || head->size() != kHeadBytes || !head->starts_with(kSaltedMagic)) co_return undecryptable();
  std::string ciphertext = head->substr(kHeaderSize);
  ciphertext.reserve((encoded.size() - kHeadChars) / 4 * 3 + ciphertext.size());
  if (!appendBase64Decoded(ciphertext, encoded.substr(kHeadChars)) || ciphertext.size() % kBlockSize != 0) {
    co_return undecryptable();
  }
  auto keyAndIv = deriveKeyAndIv(cipher_, *phrase, std::string_view(*head).substr(kSaltedMagic.size(), kSaltSize));
  if (!keyAndIv) co_return keyUnavailable();
  auto plaintext =
      co_await cipher_.aes256CbcDecrypt(std::move(keyAndIv->key), std::move(keyAndIv->iv), std::move(ciphertext));
  // A wrong passphrase or altered data almost always breaks the padding; the rare survivor is
  // caught as text that is not UTF-8 (or, rarer still, not JSON).
  if (!plaintext || plaintext->empty() || !isValidUtf8(*plaintext)) co_return undecryptable();
  co_return Answer(std::optional<std::string>(std::move(plaintext).value()));
}

Task<Result<void>> SecureJsonStorage::removeEncryptedJsonItem(std::string key) {
  const Turn turn = takeTurn(key);
  co_await turn.ready();
  storage_.storageRemove(key);
  co_return Ok{};
}

}  // namespace tw
