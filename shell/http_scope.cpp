#include "shell/http_scope.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "lib/core/api_bases.h"
#include "lib/core/ascii.h"
#include "lib/core/c_handle.h"

namespace tw::shell {
namespace {

using CurlUrl = CHandle<CURLU, curl_url_cleanup>;

// One part of a parsed URL; empty when the URL has none.
std::string urlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  // A failed lookup, as for a part the URL lacks, gives an empty string, so callers that must tell
  // absent from empty use hasPart.
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || !raw) return {};
  std::string out(raw);
  curl_free(raw);
  return out;
}

bool hasPart(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  // curl_free accepts null, so the missing case needs no branch.
  const bool present = curl_url_get(url, part, &raw, 0) == CURLUE_OK && raw;
  curl_free(raw);
  return present;
}

CurlUrl parse(std::string_view text) {
  CurlUrl url(curl_url());
  // No scheme guessing, no encoding on our behalf: what the page wrote is what is checked.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return nullptr;
  return url;
}

// A server may decode %2e, %2f or %5c before it resolves the path, and so leave the base that
// the check saw; such paths are never needed to reach the API.
bool pathMayEscape(std::string_view path) {
  // Lowercasing first makes %2F and %2f match alike.
  const std::string low = toLowerAscii(path);
  if (low.find("%2f") != std::string::npos || low.find("%5c") != std::string::npos ||
      low.find('\\') != std::string::npos) {
    return true;
  }
  std::size_t start = 0;
  // The <= lets the last segment after the final slash be checked too; "/a/%2E%2e" splits into "",
  // "a" and "%2e%2e", and the last one becomes "..".
  while (start <= low.size()) {
    std::size_t end = low.find('/', start);
    if (end == std::string::npos) end = low.size();
    std::string segment = low.substr(start, end - start);
    // Every %2e becomes a dot before the comparison, so mixed forms such as ".%2e" also count as
    // dot segments.
    for (std::size_t at; (at = segment.find("%2e")) != std::string::npos;) segment.replace(at, 3, ".");
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::vector<std::string> apiAllowList(std::string_view primary, std::string_view fallback) {
  std::vector<std::string> patterns = makeApiBases(primary, fallback).allCandidates();
  for (auto& base : patterns) base += "/*";
  return patterns;
}

Result<HttpScope> HttpScope::fromPatterns(const std::vector<std::string>& patterns) {
  HttpScope scope;
  for (const auto& text : patterns) {
    if (!text.ends_with("/*")) return Error{"scope pattern " + text + " does not end in /*"};
    auto url = parse(std::string_view(text).substr(0, text.size() - 1));
    if (!url) return Error{"scope pattern " + text + " is not a URL"};
    Pattern pattern{toLowerAscii(urlPart(url.get(), CURLUPART_SCHEME)),
                    toLowerAscii(urlPart(url.get(), CURLUPART_HOST)),
                    urlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT), urlPart(url.get(), CURLUPART_PATH)};
    if (pattern.scheme != "http" && pattern.scheme != "https") {
      return Error{"scope pattern " + text + " is neither http nor https"};
    }
    if (hasPart(url.get(), CURLUPART_USER) || hasPart(url.get(), CURLUPART_QUERY)) {
      return Error{"scope pattern " + text + " must name only a scheme, host, port and path"};
    }
    scope.patterns_.push_back(std::move(pattern));
    scope.texts_.push_back(text);
  }
  return scope;
}

Result<std::string> HttpScope::admit(std::string_view url) const {
  // Every refusal carries the same message, so callers learn only that the URL lies outside the
  // scope.
  const Error refused{std::string(kScopeRefusal) + std::string(url)};
  auto parsed = parse(url);
  if (!parsed) return refused;
  CURLU* u = parsed.get();
  // Userinfo, login options or an IPv6 zone id make the URL refused even when host and path would
  // match.
  if (hasPart(u, CURLUPART_USER) || hasPart(u, CURLUPART_PASSWORD) || hasPart(u, CURLUPART_OPTIONS) ||
      hasPart(u, CURLUPART_ZONEID)) {
    return refused;
  }
  const std::string scheme = toLowerAscii(urlPart(u, CURLUPART_SCHEME));
  const std::string host = toLowerAscii(urlPart(u, CURLUPART_HOST));
  const std::string port = urlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  const std::string path = urlPart(u, CURLUPART_PATH);
  if (pathMayEscape(path)) return refused;
  const bool inside = std::any_of(patterns_.begin(), patterns_.end(), [&](const Pattern& p) {
    // Scheme and host compare lowercased; the path compares as written, case-sensitive.
    return p.scheme == scheme && p.host == host && p.port == port && path.starts_with(p.pathPrefix);
  });
  if (!inside) return refused;
  if (scheme != "http" && scheme != "https")
    return Error{"only http and https URLs can be requested: " + std::string(url)};
  // The fragment never leaves the client.
  curl_url_set(u, CURLUPART_FRAGMENT, nullptr, 0);
  // The URL is rebuilt from the parsed parts rather than passed through, so what is sent is what
  // was checked.
  std::string normalized = urlPart(u, CURLUPART_URL);
  if (normalized.empty()) return refused;
  return normalized;
}

}  // namespace tw::shell
