// The public root certificates compiled into the shell (PEM). The bridge trusts these and
// nothing else: not the trust settings of the machine it happens to run on.
#pragma once

#include <string_view>

namespace tw::shell {

[[nodiscard]] std::string_view compiledInCaBundle();

}  // namespace tw::shell
