#pragma once
// Text helpers of the server alone; the shared ones (ASCII case, UTF-8) are in lib/core.
#include <string>
#include <string_view>

#include "lib/core/ascii.h"
#include "lib/core/utf8.h"

namespace tw::server {

// Text of an HTTP header value: UTF-8 when it is valid UTF-8, otherwise ISO-8859-1, which is
// what browsers send for characters like the middle dot "·" (one byte, 0xB7).
std::string headerValueText(std::string_view in);

}  // namespace tw::server
