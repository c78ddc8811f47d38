#include "shell/ca_bundle.h"

// Assembler symbols defined in ca_bundle.S.in, named as that file names them.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" const char tallywise_ca_bundle[];
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" const char tallywise_ca_bundle_end[];

namespace tw::shell {

std::string_view compiledInCaBundle() {
  return {tallywise_ca_bundle, static_cast<std::size_t>(tallywise_ca_bundle_end - tallywise_ca_bundle)};
}

}  // namespace tw::shell
