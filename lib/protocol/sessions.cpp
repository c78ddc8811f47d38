/*
 * Reads and writes the device-session list and the revoke answer as JSON; each fromJson and toJson
 * here hands the whole work to the generic readFields and writeFields templates for its own type.
 */
#include "lib/protocol/sessions.h"

#include "lib/protocol/json_fields.h"

namespace tw::protocol {

Decoded<DeviceSession> DeviceSession::fromJson(const Json& json) { return readFields<DeviceSession>(json); }
Json DeviceSession::toJson() const { return writeFields(*this); }

Decoded<SessionsAnswer> SessionsAnswer::fromJson(const Json& json) { return readFields<SessionsAnswer>(json); }
Json SessionsAnswer::toJson() const { return writeFields(*this); }

Decoded<RevokeSessionAnswer> RevokeSessionAnswer::fromJson(const Json& json) {
  return readFields<RevokeSessionAnswer>(json);
}
Json RevokeSessionAnswer::toJson() const { return writeFields(*this); }

}  // namespace tw::protocol
