/*
 * Thin wrappers over OpenSSL and the shared Base64 encoder for random tokens, SHA-256 hex digests
 * and length-checked constant-time comparison.
 */
#include "server/src/core/crypto.h"

#include "lib/core/base64.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

namespace tw::server {

std::string randomBytes(std::size_t n) {
  std::string out(n, '\0');
  // Asking for 0 bytes returns an empty string without calling the generator.
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    std::fputs("fatal: the random generator failed\n", stderr);
    std::abort();
  }
  return out;
}

std::string base64url(std::string_view bytes) { return tw::base64Encode(bytes, tw::Base64Alphabet::UrlSafe, false); }

std::string randomToken(std::size_t n) { return base64url(randomBytes(n)); }

std::string sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned i = 0; i < len; ++i) {
    // Each byte becomes two hex digits, high nibble first: 0xA7 gives "a7", so 32 digest bytes
    // give 64 characters.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  // Unequal lengths return at once, so only the length can show in timing.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tw::server
