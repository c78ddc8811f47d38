/*
 * Decides where a page navigation may go. The application's own origin and about:blank load in
 * place, unless a new window was asked for. http and https addresses with a host and no user part,
 * and mailto addresses, go to the desktop. Everything else is refused. libcurl's URL parser does
 * the web-address check.
 */
#include "shell/navigation_policy.h"

#include <curl/curl.h>

#include <string>

#include "lib/core/ascii.h"
#include "lib/core/c_handle.h"
#include "shell/shell_config.h"

namespace tw::shell {
namespace {

using CurlUrl = CHandle<CURLU, curl_url_cleanup>;

std::string urlPart(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw) return {};
  std::string out(raw);
  curl_free(raw);
  return out;
}

bool isApplicationOrigin(std::string_view uri) {
  const std::string origin = std::string(kAssetScheme) + "://" + std::string(kAssetHost) + "/";
  // The prefix ends with "/", so a host that merely begins with the asset host does not match.
  // Only the prefix is lower-cased, so a scheme or host in upper case still counts.
  return uri.size() >= origin.size() && toLowerAscii(uri.substr(0, origin.size())) == origin;
}

// A web address a browser can open as it stands: http or https, a host, no credentials.
bool isWebAddress(std::string_view uri) {
  CurlUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(uri).c_str(), 0) != CURLUE_OK) return false;
  const std::string scheme = toLowerAscii(urlPart(url.get(), CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https") return false;
  // urlPart answers empty both for a part that is absent and for one that failed to read, so a URL
  // whose host cannot be read is refused.
  return !urlPart(url.get(), CURLUPART_HOST).empty() && urlPart(url.get(), CURLUPART_USER).empty();
}

bool isMailAddress(std::string_view uri) {
  constexpr std::string_view kMailto = "mailto:";
  if (uri.size() <= kMailto.size() || toLowerAscii(uri.substr(0, kMailto.size())) != kMailto) return false;
  for (char c : uri)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

NavigationVerdict decideNavigation(std::string_view uri, bool newWindow) {
  if (isApplicationOrigin(uri)) return newWindow ? NavigationVerdict::Refuse : NavigationVerdict::Load;
  // The engine's own empty document, which frames and the first load may pass through.
  if (uri == "about:blank") return newWindow ? NavigationVerdict::Refuse : NavigationVerdict::Load;
  if (isWebAddress(uri) || isMailAddress(uri)) return NavigationVerdict::OpenOutside;
  return NavigationVerdict::Refuse;
}

}  // namespace tw::shell
