#include "lib/protocol/health.h"

namespace tw::protocol {

Decoded<HealthAnswer> HealthAnswer::fromJson(const Json& json) {
  ObjectReader r(json);
  HealthAnswer out{r.boolean("ok"), r.integer("time")};
  return r.finish(out);
}

Json HealthAnswer::toJson() const { return {{"ok", ok}, {"time", time}}; }

}  // namespace tw::protocol
