/*
 * Hashes and verifies passwords with argon2id, running every computation as a job on the hasher's
 * HashPool and writing results as PHC strings. argon2's memory requests go through allocation
 * callbacks to the running pool thread's block, which is why the pool's block size comes from the
 * configured memory cost. A stored string is parsed back into its own parameters, salt and hash,
 * so a hash made at another cost still verifies. fitHashing derives the pool's size from the
 * request threads and cores.
 */
#include "server/src/auth/password.h"

#include <argon2.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "server/src/core/crypto.h"

namespace tw::server::auth {
namespace {

constexpr std::size_t kSaltLen = 16;
constexpr std::size_t kHashLen = 32;
constexpr std::size_t kArgon2BlockBytes = 1024;  // argon2's memory cost counts blocks of 1 KiB
constexpr std::string_view kPrefix = "$argon2id$v=19$";
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// argon2 asks for its working memory through these: the pool thread's block when it is large
// enough (always, at the configured cost), else the heap (a stored hash with a higher cost).
int allocateBlock(std::uint8_t** memory, std::size_t bytes) {
  // Outside a pool thread the span is empty, so the memory comes from malloc.
  auto block = HashPool::threadBlock();
  *memory = bytes <= block.size() ? block.data() : static_cast<std::uint8_t*>(std::malloc(bytes));
  return *memory ? ARGON2_OK : ARGON2_MEMORY_ALLOCATION_ERROR;
}

void freeBlock(std::uint8_t* memory, std::size_t) {
  // The block is told apart from heap memory by its address alone; it belongs to the pool thread
  // and is never freed here.
  if (memory != HashPool::threadBlock().data()) std::free(memory);
}

// PHC strings use standard Base64 without padding.
std::string encodeBase64(std::string_view bytes) {
  std::string out;
  // Each byte adds 8 bits and whole 6-bit groups are taken from the top, so 16 salt bytes (128
  // bits) give 21 characters with 2 bits left over, and a 32-byte hash gives 42 with 4 bits left
  // over.
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(acc >> bits) & 63];
    }
  }
  // Leftover bits are shifted up and padded with zero bits into one last character, making 22 and
  // 43 characters in those cases.
  if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
  return out;
}

std::optional<std::string> decodeBase64(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    auto v = kAlphabet.find(c);
    // Any character outside the alphabet, '=' padding included, rejects the whole string.
    if (v == std::string_view::npos) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // Every 8 gathered bits give one byte; fewer than 8 left at the end are dropped, which removes
    // the encoder's zero padding.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

struct Encoded {
  Argon2Params params;
  std::string salt;
  std::string hash;
};

// Reads `key=number` from the front of `text` and the separator after it.
bool readParam(std::string_view& text, std::string_view key, char separator, std::uint32_t& value) {
  if (text.substr(0, key.size()) != key) return false;
  text.remove_prefix(key.size());
  // from_chars takes only plain digits within uint32 range, and the separator must come directly
  // after them.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data() + text.size() || *end != separator) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return true;
}

std::optional<Encoded> decode(std::string_view text) {
  // Only this exact prefix is read, and the parameters must come in the order m, t, p.
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  Encoded e;
  if (!readParam(text, "m=", ',', e.params.memoryKib) || !readParam(text, "t=", ',', e.params.iterations) ||
      !readParam(text, "p=", '$', e.params.parallelism)) {
    return std::nullopt;
  }
  auto dollar = text.find('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  auto salt = decodeBase64(text.substr(0, dollar));
  auto hash = decodeBase64(text.substr(dollar + 1));
  // verify() sizes its output from the stored hash, so an empty hash is refused here instead of a
  // zero-length computation.
  if (!salt || !hash || hash->empty()) return std::nullopt;
  e.salt = std::move(*salt);
  e.hash = std::move(*hash);
  return e;
}

// One argon2id computation into `out` (its size is the output length); runs on a pool thread.
int compute(const Argon2Params& params, std::string_view password, const std::string& salt, std::string& out) {
  argon2_context ctx{};
  ctx.out = reinterpret_cast<std::uint8_t*>(out.data());
  ctx.outlen = static_cast<std::uint32_t>(out.size());
  ctx.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(password.data()));
  ctx.pwdlen = static_cast<std::uint32_t>(password.size());
  ctx.salt = reinterpret_cast<std::uint8_t*>(const_cast<char*>(salt.data()));
  ctx.saltlen = static_cast<std::uint32_t>(salt.size());
  ctx.t_cost = params.iterations;
  // The pool's blocks were sized from the configured memoryKib × 1024 bytes, so a stored hash with
  // a larger m makes allocateBlock fall back to the heap.
  ctx.m_cost = params.memoryKib;
  ctx.lanes = params.parallelism;
  ctx.threads = params.parallelism;
  ctx.version = ARGON2_VERSION_13;
  ctx.allocate_cbk = allocateBlock;
  ctx.free_cbk = freeBlock;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  return argon2_ctx(&ctx, Argon2_id);
}

}  // namespace

HashingLimits fitHashing(HashingLimits wanted, int requestThreads, unsigned cores) {
  // For example, requestThreads 16 and cores 4 with the defaults {2, 6} give share 8 and
  // spareCores 3, so 2 threads and min(6, 8 − 2) = 6 queued, and running plus waiting never
  // exceeds share; cores 0 gives spareCores max(1, −1) = 1.
  const int share = std::max(1, requestThreads / 2);
  const int spareCores = std::max(1, static_cast<int>(std::min(cores, 1024u)) - 1);
  HashingLimits fitted;
  fitted.threads = std::max(1, std::min({wanted.threads, share, spareCores}));
  fitted.queueBound = std::max(0, std::min(wanted.queueBound, share - fitted.threads));
  return fitted;
}

PasswordHasher::PasswordHasher(Argon2Params params, HashingLimits limits)
    : params_(params),
      pool_(limits.threads, limits.queueBound, static_cast<std::size_t>(params.memoryKib) * kArgon2BlockBytes) {
  // Computed once, from a random password, while the pool is still idle, so run() cannot refuse it
  // and value() finds a hash.
  dummyHash_ = hash(randomToken(24)).value();
}

std::optional<std::string> PasswordHasher::hash(std::string_view password) {
  std::string salt = randomBytes(kSaltLen);
  std::string out(kHashLen, '\0');
  int rc = ARGON2_OK;
  // run() blocks until the job has finished, so rc, salt, out and password are still alive while
  // the lambda uses them.
  if (!pool_.run([&] { rc = compute(params_, password, salt, out); })) return std::nullopt;
  // Only an allocation failure or a broken build gets here; there is no sensible answer but 500.
  if (rc != ARGON2_OK) throw std::runtime_error(std::string("argon2: ") + argon2_error_message(rc));
  // With the default parameters this reads m=19456,t=2,p=1, followed by the salt and the hash in
  // Base64.
  return std::string(kPrefix) + "m=" + std::to_string(params_.memoryKib) + ",t=" + std::to_string(params_.iterations) +
         ",p=" + std::to_string(params_.parallelism) + "$" + encodeBase64(salt) + "$" + encodeBase64(out);
}

PasswordHasher::Verdict PasswordHasher::verify(std::string_view encoded, std::string_view password) {
  auto stored = decode(encoded);
  if (!stored) return Verdict::Mismatch;
  // The output takes the stored hash's length, so a hash stored at another length is still
  // compared in full.
  std::string out(stored->hash.size(), '\0');
  int rc = ARGON2_OK;
  if (!pool_.run([&] { rc = compute(stored->params, password, stored->salt, out); })) return Verdict::Busy;
  // A computation error counts as a mismatch here, while hash() throws on one.
  return rc == ARGON2_OK && constantTimeEqual(out, stored->hash) ? Verdict::Match : Verdict::Mismatch;
}

PasswordHasher::Verdict PasswordHasher::verifyDummy(std::string_view password) {
  // Match is folded into Mismatch so the dummy never admits anyone, while Busy passes through so
  // the caller refuses the attempt just as it would a real one.
  return verify(dummyHash_, password) == Verdict::Busy ? Verdict::Busy : Verdict::Mismatch;
}

}  // namespace tw::server::auth
