#include "lib/protocol/preferences.h"

namespace tw::protocol {
namespace {

Json versionJson(const std::optional<std::string>& version) { return version ? Json(*version) : Json(nullptr); }

}  // namespace

Decoded<PreferencesAnswer> PreferencesAnswer::fromJson(const Json& json) {
  ObjectReader r(json);
  PreferencesAnswer out{r.object("data"), r.optionalString("updatedAt", kMaxVersionBytes)};
  return r.finish(std::move(out));
}

Json PreferencesAnswer::toJson() const { return {{"data", data}, {"updatedAt", versionJson(updatedAt)}}; }

Decoded<PutPreferencesRequest> PutPreferencesRequest::fromJson(const Json& json) {
  ObjectReader r(json);
  PutPreferencesRequest out{r.object("patch"), r.optionalString("ifMatchUpdatedAt", kMaxVersionBytes)};
  return r.finish(std::move(out));
}

Json PutPreferencesRequest::toJson() const {
  Json json{{"patch", patch}};
  if (ifMatchUpdatedAt) json["ifMatchUpdatedAt"] = *ifMatchUpdatedAt;
  return json;
}

Decoded<PreferencesConflict> PreferencesConflict::fromJson(const Json& json) {
  ObjectReader r(json);
  PreferencesConflict out{r.optionalString("updatedAt", kMaxVersionBytes)};
  return r.finish(std::move(out));
}

Json PreferencesConflict::toJson() const { return {{"updatedAt", versionJson(updatedAt)}}; }

}  // namespace tw::protocol
