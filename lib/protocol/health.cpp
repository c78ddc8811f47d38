/*
 * Reads and writes the health answer through its field table.
 */
#include "lib/protocol/health.h"

#include "lib/protocol/json_fields.h"

namespace tw::protocol {

Decoded<HealthAnswer> HealthAnswer::fromJson(const Json& json) { return readFields<HealthAnswer>(json); }
Json HealthAnswer::toJson() const { return writeFields(*this); }

}  // namespace tw::protocol
