#pragma once
#include <cstdint>
#include <semaphore>
#include <string>
#include <string_view>

namespace tw::server::auth {

struct Argon2Params {
  std::uint32_t memoryKib = 19 * 1024;  // OWASP's minimum for argon2id
  std::uint32_t iterations = 2;
  std::uint32_t parallelism = 1;
};

// argon2id hashing. Each hash takes tens of milliseconds and its memory, so the number of
// hashes running at once is bounded: a burst of logins queues instead of exhausting memory.
class PasswordHasher {
 public:
  explicit PasswordHasher(Argon2Params params = {}, int maxConcurrent = 4);

  std::string hash(std::string_view password);
  bool verify(std::string_view encoded, std::string_view password);
  // Spends the same work as a real verification, for unknown accounts, so that timing does not
  // tell an unknown e-mail from a wrong password.
  void verifyDummy(std::string_view password);

 private:
  Argon2Params params_;
  std::counting_semaphore<64> slots_;
  std::string dummyHash_;
};

}  // namespace tw::server::auth
