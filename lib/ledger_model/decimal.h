#pragma once
// Decimal text to double, correctly rounded and independent of the C locale, for JSON numbers
// and the "lat, lon" places.
#include <cstddef>
#include <string_view>

namespace tw::ledger {

// Whether `text` is exactly one JSON number (RFC 8259 grammar), and its value: the double
// nearest to it, infinite beyond the double range as JSON.parse reads 1e400.
bool parseJsonNumber(std::string_view text, double& value);

// The same for text known to be a JSON number.
double decimalToDouble(std::string_view text);

}  // namespace tw::ledger
