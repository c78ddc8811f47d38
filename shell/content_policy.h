// The Content-Security-Policy header sent with every HTML response of the application origin.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tw::shell {

// The hosted map library the place picker loads (script and stylesheet, pinned to 3.9.4).
inline constexpr std::string_view kMapLibraryScript = "https://api.mapbox.com/mapbox-gl-js/v3.9.4/mapbox-gl.js";
inline constexpr std::string_view kMapLibraryStylesheet = "https://api.mapbox.com/mapbox-gl-js/v3.9.4/mapbox-gl.css";

// The page-to-shell message channel: its scheme and its local pseudo-origin.
inline constexpr std::string_view kMessageChannelScheme = "tallywise-ipc:";
inline constexpr std::string_view kMessageChannelOrigin = "tallywise-ipc://localhost";

// The one inline script the policy has always admitted by hash.
inline constexpr std::string_view kAdmittedInlineScript = "'sha256-2l/Ffntz56IbTtf+gUp1J+xK/osRA45b7gVf8eJwbSM='";

// `scriptHashes` are base64 SHA-256 digests of every script of the asset table; each becomes
// one 'sha256-…' source of script-src. style-src is never touched: a hash or nonce there would
// switch off its 'unsafe-inline'.
[[nodiscard]] std::string contentSecurityPolicy(std::span<const std::string_view> scriptHashes);

}  // namespace tw::shell
