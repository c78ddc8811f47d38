// The test host compiled for WebAssembly has no OpenSSL. The smoke test checks what differs
// between the module's two builds of its own code, and the cipher is not its own code: in the
// page it is Web Crypto.
#include "lib/platform/fake_host.h"

namespace tw {

Task<Result<std::string>> FakeHost::aes256CbcEncrypt(std::string, std::string, std::string) {
  return resolved(Result<std::string>(Error{"CIPHER", "no cipher in the smoke test's host"}));
}

Task<Result<std::string>> FakeHost::aes256CbcDecrypt(std::string, std::string, std::string) {
  return resolved(Result<std::string>(Error{"CIPHER", "no cipher in the smoke test's host"}));
}

std::string FakeHost::md5(std::string_view) { return {}; }

}  // namespace tw
