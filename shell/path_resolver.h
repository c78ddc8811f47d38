// Maps a request path of the application origin to the asset key that answers it. Every path
// resolves to something while the entry page exists, so that a route path survives a reload.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tw::shell {

inline constexpr std::string_view kEntryPageKey = "/index.html";

// Percent-decodes as UTF-8; a malformed escape stays literal, invalid UTF-8 becomes U+FFFD.
[[nodiscard]] std::string percentDecodeLossy(std::string_view text);

struct ResolvedPath {
  std::string decoded;  // the request path after the trailing slash is dropped and decoding
  std::string key;      // the asset that is served
  bool exact = false;   // the request named `key` itself rather than falling back to it
};

// `exists` answers whether the table holds a key (keys carry a leading slash). The result's key
// is the entry page when no other candidate exists, even if the entry page is missing.
[[nodiscard]] ResolvedPath resolveAssetPath(std::string_view requestPath,
                                            const std::function<bool(std::string_view)>& exists);

}  // namespace tw::shell
