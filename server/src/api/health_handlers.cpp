// Whether the service and its database answer.

#include "lib/protocol/admin.h"
#include "lib/protocol/health.h"
#include "server/src/api/handlers.h"

namespace tw::server::api {
namespace {

Result<void, ApiError> pingDatabase(Services& s) {
  TW_TRY(auto lease, connection(s));
  TW_CHECK(checked(s, lease->exec("SELECT 1")));
  return Ok{};
}

}  // namespace

Reply health(Services& s, const Call& call) {
  // Monitors and load balancers may ask often; they share pings rather than each taking a
  // pooled connection from the requests doing real work.
  TW_CHECK(s.probe.check([&s] { return pingDatabase(s); }));
  return answer(200, protocol::HealthAnswer{true, call.nowMs});
}

Reply adminHealth(Services& s, const Call& call) {
  TW_CHECK(pingDatabase(s));
  return answer(200, protocol::AdminHealthAnswer{true, call.nowMs, s.database.name(), s.mailer.delivers()});
}

}  // namespace tw::server::api
