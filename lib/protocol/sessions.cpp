#include "lib/protocol/sessions.h"

namespace tw::protocol {
namespace {

// Far more than anyone signs in from; the server lists only sessions that are still alive.
constexpr std::size_t kMaxListedSessions = 10'000;
constexpr std::size_t kMaxFieldBytes = 1024;

}  // namespace

Decoded<DeviceSession> DeviceSession::fromJson(const Json& json) {
  ObjectReader r(json, "A session");
  DeviceSession out{r.string("sid", kMaxFieldBytes),
                    r.string("deviceLabel", kMaxFieldBytes),
                    r.string("platform", kMaxFieldBytes),
                    r.string("clientKind", kMaxFieldBytes),
                    r.boolean("current"),
                    r.integer("createdAtMs"),
                    r.integer("lastSeenAtMs")};
  return r.finish(std::move(out));
}

Json DeviceSession::toJson() const {
  return {{"sid", sid},         {"deviceLabel", deviceLabel}, {"platform", platform},        {"clientKind", clientKind},
          {"current", current}, {"createdAtMs", createdAtMs}, {"lastSeenAtMs", lastSeenAtMs}};
}

Decoded<SessionsAnswer> SessionsAnswer::fromJson(const Json& json) {
  ObjectReader r(json);
  SessionsAnswer out{r.list<DeviceSession>("sessions", kMaxListedSessions)};
  return r.finish(std::move(out));
}

Json SessionsAnswer::toJson() const {
  Json list = Json::array();
  for (const auto& s : sessions) list.push_back(s.toJson());
  return {{"sessions", std::move(list)}};
}

Decoded<RevokeSessionAnswer> RevokeSessionAnswer::fromJson(const Json& json) {
  ObjectReader r(json);
  RevokeSessionAnswer out{r.boolean("revokedCurrent")};
  return r.finish(out);
}

Json RevokeSessionAnswer::toJson() const { return {{"revokedCurrent", revokedCurrent}}; }

}  // namespace tw::protocol
