#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/src/auth/hash_pool.h"

namespace tw::server::auth {

struct Argon2Params {
  std::uint32_t memoryKib = 19 * 1024;  // OWASP's minimum for argon2id
  std::uint32_t iterations = 2;
  std::uint32_t parallelism = 1;
};

struct HashingLimits {
  int threads = 2;     // hashes running at once, each holding one memory block
  int queueBound = 6;  // hashes waiting for a thread; one more is refused
};

// The hashing a server can afford beside `requestThreads` request threads on a machine with
// `cores` cores (0: unknown, taken as one). A request that waits for a hash holds its request
// thread, so hashing holds at most half of them and health checks and token refreshes always
// find one free; and it keeps one core for everything else, so a flood of sign-ins cannot starve
// the request threads of processor time. At least one thread hashes.
HashingLimits fitHashing(HashingLimits wanted, int requestThreads, unsigned cores);

// argon2id hashing on a small pool of its own (see HashPool). Every call may be refused when
// the pool's queue is full; the caller answers 429 then, without spending any work.
class PasswordHasher {
 public:
  enum class Verdict { Match, Mismatch, Busy };

  explicit PasswordHasher(Argon2Params params = {}, HashingLimits limits = {});

  // The PHC string `$argon2id$v=19$m=…,t=…,p=…$salt$hash`; nullopt when busy.
  [[nodiscard]] std::optional<std::string> hash(std::string_view password);
  // Verifies against a PHC string with the cost it names; a string that does not read is a
  // mismatch.
  [[nodiscard]] Verdict verify(std::string_view encoded, std::string_view password);
  // Spends the same work as a real verification, for unknown accounts, so that timing does not
  // tell an unknown e-mail from a wrong password.
  [[nodiscard]] Verdict verifyDummy(std::string_view password);

  // The pool the hashes run on, for callers that watch or share its load.
  HashPool& pool() { return pool_; }

 private:
  Argon2Params params_;
  std::string dummyHash_;
  HashPool pool_;
};

}  // namespace tw::server::auth
