#include "lib/protocol/admin.h"

namespace tw::protocol {

Decoded<AdminHealthAnswer> AdminHealthAnswer::fromJson(const Json& json) {
  ObjectReader r(json);
  AdminHealthAnswer out{r.boolean("ok"), r.integer("time"), r.string("store", 32), r.boolean("mailDelivers")};
  return r.finish(std::move(out));
}

Json AdminHealthAnswer::toJson() const {
  return {{"ok", ok}, {"time", time}, {"store", store}, {"mailDelivers", mailDelivers}};
}

}  // namespace tw::protocol
