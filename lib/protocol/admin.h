#pragma once
// The administration endpoints: only for users with the administrator flag (FORBIDDEN otherwise).
#include <cstdint>
#include <string>
#include <tuple>

#include "lib/protocol/errors.h"
#include "lib/protocol/fields.h"

namespace tw::protocol {

// GET /admin/health: the service as its operator sees it.
struct AdminHealthAnswer {
  bool ok = true;
  std::int64_t time = 0;
  std::string store;          // "sqlite" or "postgres"
  bool mailDelivers = false;  // false: mail goes to the server log only

  static constexpr auto kFields = std::tuple{
      field("ok", &AdminHealthAnswer::ok), field("time", &AdminHealthAnswer::time),
      field("store", &AdminHealthAnswer::store, 32), field("mailDelivers", &AdminHealthAnswer::mailDelivers)};
  static Decoded<AdminHealthAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const AdminHealthAnswer&) const = default;
};

}  // namespace tw::protocol
