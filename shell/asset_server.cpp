#include "shell/asset_server.h"

#include "lib/core/utf8.h"

#include "shell/media_type.h"
#include "shell/path_resolver.h"

namespace tw::shell {
namespace {

bool namesAFile(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < name.size();
}

}  // namespace

AssetResponse AssetServer::serve(std::string_view path) const {
  auto resolved = resolveAssetPath(path, [this](std::string_view key) { return table_.contains(key); });

  AssetResponse response;
  response.servedKey = resolved.key;
  response.missingFile = !resolved.exact && resolved.key == kEntryPageKey && namesAFile(resolved.decoded);
  const AssetEntry* entry = table_.find(resolved.key);
  Result<Bytes> body = entry ? table_.read(*entry) : Result<Bytes>(Error{"the asset table has no entry page"});
  if (!body) {
    // Unreachable with a table the packer verified; answer as a server fault rather than as a
    // missing page, which the front end would mistake for a route.
    response.status = 500;
    response.mediaType = "text/plain";
    const std::string& message = body.error().message;
    response.body.assign(message.begin(), message.end());
    return response;
  }

  response.body = std::move(body).value();
  // The requested extension describes the response only when the request named the asset
  // itself: a missing script that falls back to the entry page is HTML, and labelling it
  // JavaScript would hide the missing file behind a syntax error.
  const std::string_view typedPath = resolved.exact ? std::string_view(resolved.decoded) : resolved.key;
  response.mediaType = std::string(mediaTypeFor(typedPath, response.body));
  if (resolved.key.ends_with(".html")) {
    std::string text =
        utf8Lossy(std::string_view(reinterpret_cast<const char*>(response.body.data()), response.body.size()));
    response.body.assign(text.begin(), text.end());
    response.contentSecurityPolicy = policy_;
  }
  return response;
}

}  // namespace tw::shell
