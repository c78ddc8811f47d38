/*
 * Reads and writes the administrator health answer entirely through its kFields table.
 */
#include "lib/protocol/admin.h"

#include "lib/protocol/json_fields.h"

namespace tw::protocol {

Decoded<AdminHealthAnswer> AdminHealthAnswer::fromJson(const Json& json) { return readFields<AdminHealthAnswer>(json); }
Json AdminHealthAnswer::toJson() const { return writeFields(*this); }

}  // namespace tw::protocol
