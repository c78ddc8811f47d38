// The test host's cipher and digest: OpenSSL's EVP interface, the primitives behind its command
// line tool, so that tests can hold what the front end stores against `openssl enc`.
#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "lib/platform/fake_host.h"

namespace tw {

namespace {

// Frees the EVP context on every return path, the error returns included.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// A view of the string's bytes in the type EVP takes. Nothing is copied, so it is only valid while
// the string lives.
const unsigned char* bytesOf(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// One-shot AES-256-CBC with EVP's default padding. On encryption the output is the input rounded
// up to the next whole 16-byte block: 20 bytes become 32, and 32 bytes become 48.
Result<std::string> aes256Cbc(bool encrypt, const std::string& key, const std::string& iv, const std::string& input) {
  if (key.size() != 32 || iv.size() != 16) return Error{"CIPHER", "AES-256-CBC takes a 32-byte key and a 16-byte IV"};
  // The EVP calls count in int.
  if (input.size() > INT_MAX - 32) return Error{"CIPHER", "the text is too long for the cipher"};
  // EVP_CIPHER_CTX_new gives null when allocation fails, so the context is checked before it is
  // used.
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context ||
      EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, bytesOf(key), bytesOf(iv), encrypt ? 1 : 0) != 1) {
    return Error{"CIPHER", "the cipher could not be set up"};
  }
  // One block of slack, because encryption's padding adds at most 16 bytes. For example, 20 input
  // bytes get a 36-byte buffer, of which 32 are written. Decryption writes no more than its input.
  std::string out(input.size() + 16, '\0');
  auto* at = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  int last = 0;
  // Update writes whole blocks. Final writes the padded last block, or on decryption checks and
  // strips the padding. With a wrong key or damaged text, that check is where decryption fails.
  if (EVP_CipherUpdate(context.get(), at, &written, bytesOf(input), static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), at + written, &last) != 1) {
    return Error{"CIPHER", encrypt ? "encryption failed" : "bad decrypt"};
  }
  // The buffer is trimmed to the bytes Update and Final actually wrote.
  out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
  return out;
}

}  // namespace

// The result is computed at once, but its delivery waits for a later turn of the loop. Callers
// therefore see the answer arrive asynchronously, as they do on the web platform.
Task<Result<std::string>> FakeHost::answerOnLaterTurn(Result<std::string> answer) {
  Deferred<Result<std::string>> later;
  post([later, answer = std::move(answer)]() mutable { later.resolve(std::move(answer)); });
  return later.task();
}

Task<Result<std::string>> FakeHost::aes256CbcEncrypt(std::string key, std::string iv, std::string plaintext) {
  return answerOnLaterTurn(aes256Cbc(true, key, iv, plaintext));
}

Task<Result<std::string>> FakeHost::aes256CbcDecrypt(std::string key, std::string iv, std::string ciphertext) {
  return answerOnLaterTurn(aes256Cbc(false, key, iv, ciphertext));
}

// Sized for any EVP digest, then cut to the size EVP reports, which is 16 for MD5. A failed digest
// sets the size to 0 and yields an empty string.
std::string FakeHost::md5(std::string_view bytes) {
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()), &size, EVP_md5(),
                 nullptr) != 1) {
    size = 0;
  }
  digest.resize(size);
  return digest;
}

}  // namespace tw
