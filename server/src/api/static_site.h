#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "server/src/http/message.h"

namespace tw::server::api {

inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; base-uri 'self'; object-src 'none'; script-src 'self' 'wasm-unsafe-eval'; "
    "style-src 'self' 'unsafe-inline'; connect-src 'self' https:; img-src 'self' data: blob: https:; "
    "font-src 'self' data:; frame-src 'self' blob:; worker-src 'self' blob:; frame-ancestors 'none'";

std::string mediaTypeFor(const std::filesystem::path& file);

// Serves a built front end as a single-page application: a path is answered by the file, the
// file with ".html", the directory's index.html, and otherwise by the root index.html, so that
// every route of the application (like /verify-email?token=...) opens it.
class StaticSite {
 public:
  explicit StaticSite(std::filesystem::path root);
  http::Response serve(const http::Request& request) const;

 private:
  std::optional<std::filesystem::path> resolve(const std::string& decodedPath) const;
  std::filesystem::path root_;
};

}  // namespace tw::server::api
