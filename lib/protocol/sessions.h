#pragma once
// The signed-in user's device sessions (paths /auth/sessions...).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/protocol/json.h"

namespace tw::protocol {

inline constexpr std::size_t kMaxDeviceLabelChars = 120;

struct DeviceSession {
  std::string sid;
  std::string deviceLabel;
  std::string platform;    // "web", "linux", ... as the device said
  std::string clientKind;  // the X-Client of its sign-in
  bool current = false;    // the session of the request
  std::int64_t createdAtMs = 0;
  std::int64_t lastSeenAtMs = 0;

  static Decoded<DeviceSession> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const DeviceSession&) const = default;
};

// GET /auth/sessions.
struct SessionsAnswer {
  std::vector<DeviceSession> sessions;

  static Decoded<SessionsAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const SessionsAnswer&) const = default;
};

// DELETE /auth/sessions/:sid.
struct RevokeSessionAnswer {
  bool revokedCurrent = false;  // the request's own session ended: the client is signed out

  static Decoded<RevokeSessionAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const RevokeSessionAnswer&) const = default;
};

}  // namespace tw::protocol
