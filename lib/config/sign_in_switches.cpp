#include "lib/config/sign_in_switches.h"

#include "lib/core/ascii.h"

namespace tw::config {

bool isSwitchOn(std::string_view text) {
  const std::string value = toLowerAscii(trimAscii(text));
  return value == "1" || value == "true" || value == "yes";
}

}  // namespace tw::config
