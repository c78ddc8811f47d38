#include "shell/ca_bundle.h"

extern "C" const char tallywise_ca_bundle[];
extern "C" const char tallywise_ca_bundle_end[];

namespace tw::shell {

std::string_view compiled_in_ca_bundle() {
  return {tallywise_ca_bundle, static_cast<std::size_t>(tallywise_ca_bundle_end - tallywise_ca_bundle)};
}

}  // namespace tw::shell
