/*
 * Resolves a request path to an asset key. It tries the decoded path itself, then the path with
 * ".html", then the path as a directory's index.html, and otherwise falls back to the entry page.
 */
#include "shell/path_resolver.h"

#include <array>

#include "lib/core/percent_encoding.h"
#include "lib/core/utf8.h"

namespace tw::shell {
std::string percentDecodeLossy(std::string_view text) { return utf8Lossy(percentDecode(text)); }

ResolvedPath resolveAssetPath(std::string_view requestPath, const std::function<bool(std::string_view)>& exists) {
  if (requestPath.ends_with('/')) requestPath.remove_suffix(1);
  ResolvedPath result;
  result.decoded = percentDecodeLossy(requestPath);

  std::string_view name = result.decoded;
  if (name.empty()) {
    result.key = std::string(kEntryPageKey);
    return result;
  }
  if (name.starts_with('/')) name.remove_prefix(1);

  const std::string base = "/" + std::string(name);
  // For "/about" the candidates are "/about", "/about.html" and "/about/index.html"; exact is set
  // only when the first of them exists.
  for (const std::string& candidate : {base, base + ".html", base + "/index.html"}) {
    if (exists(candidate)) {
      result.key = candidate;
      result.exact = candidate == base;
      return result;
    }
  }
  result.key = std::string(kEntryPageKey);
  return result;
}

}  // namespace tw::shell
