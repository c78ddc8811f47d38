#pragma once
// Error reports of the client, kept for the operators (path /client/logs).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "lib/protocol/errors.h"
#include "lib/protocol/fields.h"

namespace tw::protocol {

inline constexpr std::size_t kMaxClientLogEntries = 50;  // per request; PAYLOAD_TOO_LARGE beyond
// The client's own limits, in code points; longer text is cut, not refused.
inline constexpr std::size_t kMaxLogScopeChars = 96;
inline constexpr std::size_t kMaxLogMessageChars = 2000;
inline constexpr std::size_t kMaxLogStackChars = 8000;
inline constexpr std::size_t kMaxLogPlatformChars = 16;
inline constexpr std::size_t kMaxLogAppVersionChars = 32;

struct ClientLogEntry {
  std::string level;  // "error" or "warn"
  std::string scope;
  std::string message;
  std::optional<std::string> stack;
  std::optional<std::int64_t> ts;  // the client's clock, milliseconds since the epoch
  std::optional<std::string> platform;
  std::optional<std::string> appVersion;

  // An entry without a level of "error" or "warn", a scope or a message does not read. Written by
  // hand: its text is cut rather than refused, and a time that is no clock reading is dropped.
  static Decoded<ClientLogEntry> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const ClientLogEntry&) const = default;
};

// POST. Entries that do not read are skipped rather than failing the whole upload.
struct ClientLogsRequest {
  std::vector<ClientLogEntry> entries;

  static constexpr auto kFields =
      std::tuple{field("entries", &ClientLogsRequest::entries, kMaxClientLogEntries).skippingInvalidItems()};
  static Decoded<ClientLogsRequest> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const ClientLogsRequest&) const = default;
};

}  // namespace tw::protocol
