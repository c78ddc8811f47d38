#pragma once
// GET /health: whether the service and its database answer.
#include <cstdint>
#include <tuple>

#include "lib/protocol/errors.h"
#include "lib/protocol/fields.h"

namespace tw::protocol {

struct HealthAnswer {
  bool ok = true;
  std::int64_t time = 0;  // the server's clock, milliseconds since the epoch

  static constexpr auto kFields = std::tuple{field("ok", &HealthAnswer::ok), field("time", &HealthAnswer::time)};
  static Decoded<HealthAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const HealthAnswer&) const = default;
};

}  // namespace tw::protocol
