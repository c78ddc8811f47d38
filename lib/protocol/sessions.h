#pragma once
// The signed-in user's device sessions (paths /auth/sessions...).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lib/protocol/errors.h"
#include "lib/protocol/fields.h"

namespace tw::protocol {

inline constexpr std::size_t kMaxDeviceLabelChars = 120;
// Far more than anyone signs in from; the server lists only sessions that are still alive.
inline constexpr std::size_t kMaxListedSessions = 10'000;
inline constexpr std::size_t kMaxSessionFieldBytes = 1024;

struct DeviceSession {
  std::string sid;
  std::string deviceLabel;
  std::string platform;    // "web", "linux", ... as the device said
  std::string clientKind;  // the X-Client of its sign-in
  bool current = false;    // the session of the request
  std::int64_t createdAtMs = 0;
  std::int64_t lastSeenAtMs = 0;

  static constexpr std::string_view kJsonName = "A session";
  static constexpr auto kFields = std::tuple{field("sid", &DeviceSession::sid, kMaxSessionFieldBytes),
                                             field("deviceLabel", &DeviceSession::deviceLabel, kMaxSessionFieldBytes),
                                             field("platform", &DeviceSession::platform, kMaxSessionFieldBytes),
                                             field("clientKind", &DeviceSession::clientKind, kMaxSessionFieldBytes),
                                             field("current", &DeviceSession::current),
                                             field("createdAtMs", &DeviceSession::createdAtMs),
                                             field("lastSeenAtMs", &DeviceSession::lastSeenAtMs)};
  static Decoded<DeviceSession> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const DeviceSession&) const = default;
};

// GET /auth/sessions.
struct SessionsAnswer {
  std::vector<DeviceSession> sessions;

  static constexpr auto kFields = std::tuple{field("sessions", &SessionsAnswer::sessions, kMaxListedSessions)};
  static Decoded<SessionsAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const SessionsAnswer&) const = default;
};

// DELETE /auth/sessions/:sid.
struct RevokeSessionAnswer {
  bool revokedCurrent = false;  // the request's own session ended: the client is signed out

  static constexpr auto kFields = std::tuple{field("revokedCurrent", &RevokeSessionAnswer::revokedCurrent)};
  static Decoded<RevokeSessionAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const RevokeSessionAnswer&) const = default;
};

}  // namespace tw::protocol
