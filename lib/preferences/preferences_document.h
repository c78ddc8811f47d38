#pragma once
// The user-preferences document: built from the local stores (each field through its owner's
// reader, with the owner's default), and a pulled one written back into them, field by field,
// only where the field is valid: an invalid or missing field leaves the local value alone.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/platform/platform.h"
#include "lib/protocol/json.h"
#include "lib/settings/display_settings.h"

namespace tw::preferences {

inline constexpr int kDocumentVersion = 1;

// The profile icons a user can pick; anything else shows the first.
inline constexpr std::array<std::string_view, 8> kProfileIconIds{"person", "star",     "heart", "leaf",
                                                                 "bolt",   "sparkles", "book",  "house"};
std::string coerceProfileIconId(std::string_view id);

// The live values a pulled document switches besides storing them. The display settings store
// and switch their own (without them, the document's display settings are only stored); the
// profile icon has its own live holder.
struct LiveSetters {
  DisplaySettings* display = nullptr;
  std::function<void(const std::string& iconId)> setProfileIcon;
};

protocol::Json collectUserPreferencesFromLocal(Platform& platform, const std::string& uid,
                                               const DisplaySettingsState& display);
void applyUserPreferencesToLocal(Platform& platform, const std::string& uid, const protocol::Json& data,
                                 const LiveSetters& setters);

}  // namespace tw::preferences
