// Answers a request of the application origin from the asset table: the resolver picks the
// asset, the media type follows the requested path, and HTML carries the policy header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/asset_table.h"

namespace tw::shell {

struct AssetResponse {
  int status = 200;
  std::string mediaType;
  Bytes body;
  std::optional<std::string> contentSecurityPolicy;  // set on HTML responses only
  std::string servedKey;
  // The request named a file (its last segment has an extension) that the table lacks, and got
  // the entry page instead: a route never looks like this, a missing chunk or image does.
  bool missingFile = false;
};

class AssetServer {
 public:
  // `policy` is the complete header value, built once with the table's script hashes.
  AssetServer(AssetTable table, std::string policy) : table_(table), policy_(std::move(policy)) {}

  // `path` is the request path with query and fragment already removed.
  [[nodiscard]] AssetResponse serve(std::string_view path) const;

 private:
  AssetTable table_;
  std::string policy_;
};

}  // namespace tw::shell
