/*
 * Decodes and encodes the client's log entries and the request that carries them. An entry is read
 * by hand through ObjectReader, whose cutText shortens over-long text instead of refusing it. The
 * request goes through the shared field table, as the other protocol types do.
 */
#include "lib/protocol/client_logs.h"

#include "lib/protocol/json_fields.h"

namespace tw::protocol {

Decoded<ClientLogEntry> ClientLogEntry::fromJson(const Json& json) {
  ObjectReader r(json, "A log entry");
  ClientLogEntry out;
  auto level = r.cutText("level", 8);
  auto scope = r.cutText("scope", kMaxLogScopeChars);
  auto message = r.cutText("message", kMaxLogMessageChars);
  out.stack = r.cutText("stack", kMaxLogStackChars);
  out.platform = r.cutText("platform", kMaxLogPlatformChars);
  out.appVersion = r.cutText("appVersion", kMaxLogAppVersionChars);
  // Any member that is present but not a string stops here, before the checks below, so its
  // message is the one answered.
  if (!r.ok()) return r.finish(std::move(out));
  if (!level || (*level != "error" && *level != "warn")) {
    return DecodeError{ErrorCode::BadRequest, "\"level\" must be \"error\" or \"warn\"."};
  }
  if (!scope || !message) return DecodeError{ErrorCode::BadRequest, "A log entry needs a scope and a message."};
  out.level = *level;
  out.scope = *scope;
  out.message = *message;
  // A time that is no plausible clock reading is left out rather than refusing the entry.
  if (auto ts = json.find("ts"); ts != json.end() && ts->is_number()) {
    double value = ts->get<double>();
    // Values outside [0, 1e15) are dropped. A fractional reading such as 1700000000000.7 is cut
    // toward zero by the cast.
    if (value >= 0 && value < 1e15) out.ts = static_cast<std::int64_t>(value);
  }
  return out;
}

Json ClientLogEntry::toJson() const {
  // The optional members are written only when set, so an entry read and written again keeps the
  // same members.
  Json json{{"level", level}, {"scope", scope}, {"message", message}};
  if (stack) json["stack"] = *stack;
  if (ts) json["ts"] = *ts;
  if (platform) json["platform"] = *platform;
  if (appVersion) json["appVersion"] = *appVersion;
  return json;
}

Decoded<ClientLogsRequest> ClientLogsRequest::fromJson(const Json& json) { return readFields<ClientLogsRequest>(json); }
Json ClientLogsRequest::toJson() const { return writeFields(*this); }

}  // namespace tw::protocol
