#pragma once
// Paths that ctest hands a test binary in its environment (a built program, a fixture
// directory). They are not compiled in: an absolute path in a compile definition would make
// every clone of the repository miss the compiler cache.
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tw::testing {

// The value of `variable`; throws when it is unset, which means the binary was started by hand.
inline std::string requiredPath(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string(variable) + " is not set: run the tests through ctest, which sets it");
  }
  return value;
}

}  // namespace tw::testing
