#include "server/src/auth/password.h"

#include <argon2.h>

#include <stdexcept>
#include <vector>

#include "server/src/core/crypto.h"

namespace tw::server::auth {
namespace {

class SlotGuard {
 public:
  explicit SlotGuard(std::counting_semaphore<64>& s) : s_(s) { s_.acquire(); }
  ~SlotGuard() { s_.release(); }
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;

 private:
  std::counting_semaphore<64>& s_;
};

}  // namespace

PasswordHasher::PasswordHasher(Argon2Params params, int maxConcurrent)
    : params_(params), slots_(maxConcurrent < 1 ? 1 : (maxConcurrent > 64 ? 64 : maxConcurrent)) {
  dummyHash_ = hash(randomToken(24));
}

std::string PasswordHasher::hash(std::string_view password) {
  std::string salt = randomBytes(16);
  constexpr std::size_t kHashLen = 32;
  std::size_t len = argon2_encodedlen(params_.iterations, params_.memoryKib, params_.parallelism,
                                      static_cast<std::uint32_t>(salt.size()), kHashLen, Argon2_id);
  std::vector<char> encoded(len);
  int rc;
  {
    SlotGuard slot(slots_);
    rc = argon2id_hash_encoded(params_.iterations, params_.memoryKib, params_.parallelism, password.data(),
                               password.size(), salt.data(), salt.size(), kHashLen, encoded.data(), encoded.size());
  }
  // Only an allocation failure or a broken build gets here; there is no sensible answer but 500.
  if (rc != ARGON2_OK) throw std::runtime_error(std::string("argon2: ") + argon2_error_message(rc));
  return std::string(encoded.data());
}

bool PasswordHasher::verify(std::string_view encoded, std::string_view password) {
  std::string encodedZ(encoded);
  SlotGuard slot(slots_);
  return argon2id_verify(encodedZ.c_str(), password.data(), password.size()) == ARGON2_OK;
}

void PasswordHasher::verifyDummy(std::string_view password) { (void)verify(dummyHash_, password); }

}  // namespace tw::server::auth
