/*
 * Every preferences message reads and writes its JSON through readFields and writeFields, driven
 * by the kFields tuple each struct declares, so member names, size bounds and null handling are
 * changed there.
 */
#include "lib/protocol/preferences.h"

#include "lib/protocol/json_fields.h"

namespace tw::protocol {

Decoded<PreferencesAnswer> PreferencesAnswer::fromJson(const Json& json) { return readFields<PreferencesAnswer>(json); }
Json PreferencesAnswer::toJson() const { return writeFields(*this); }

Decoded<PutPreferencesRequest> PutPreferencesRequest::fromJson(const Json& json) {
  return readFields<PutPreferencesRequest>(json);
}
Json PutPreferencesRequest::toJson() const { return writeFields(*this); }

Decoded<PreferencesConflict> PreferencesConflict::fromJson(const Json& json) {
  return readFields<PreferencesConflict>(json);
}
Json PreferencesConflict::toJson() const { return writeFields(*this); }

}  // namespace tw::protocol
