#pragma once
// The block cipher and digest behind the encrypted items of the key-value store. Web Crypto,
// which the web view offers, answers only through promises, so the cipher is asynchronous on
// every host; the digest is the small synchronous one that the key derivation needs.
#include <string>
#include <string_view>

#include "lib/core/result.h"
#include "lib/core/task.h"

namespace tw {

class Cipher {
 public:
  virtual ~Cipher() = default;

  // AES-256-CBC with PKCS#7 padding. `key` holds 32 bytes and `iv` 16; texts are raw bytes.
  virtual Task<Result<std::string>> aes256CbcEncrypt(std::string key, std::string iv, std::string plaintext) = 0;
  // Fails for a ciphertext that is not whole blocks or whose padding does not check out, which
  // is what a wrong key gives in all but about one case in 256.
  virtual Task<Result<std::string>> aes256CbcDecrypt(std::string key, std::string iv, std::string ciphertext) = 0;
  // The 16-byte MD5 digest of `bytes`, or nothing on a host without MD5. Only for deriving keys
  // in a format that requires it.
  virtual std::string md5(std::string_view bytes) = 0;
};

}  // namespace tw
