#include "http_scope.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tallywise::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_ipv4_literal(std::string_view host) {
  int groups = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t digits = 0;
    int value = 0;
    while (i < host.size() && host[i] >= '0' && host[i] <= '9' && digits < 4) {
      value = value * 10 + (host[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++groups;
    if (i == host.size()) return groups == 4;
    if (host[i] != '.' || groups == 4) return false;
    ++i;
  }
}

using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// One part of a parsed URL; empty when the URL has none.
std::string url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || !raw) return {};
  std::string out(raw);
  curl_free(raw);
  return out;
}

bool has_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  const bool present = curl_url_get(url, part, &raw, 0) == CURLUE_OK && raw;
  curl_free(raw);
  return present;
}

CurlUrl parse(std::string_view text) {
  CurlUrl url(curl_url(), curl_url_cleanup);
  // No scheme guessing, no encoding on our behalf: what the page wrote is what is checked.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
    return CurlUrl(nullptr, curl_url_cleanup);
  }
  return url;
}

// A server may decode %2e, %2f or %5c before it resolves the path, and so leave the base that
// the check saw; such paths are never needed to reach the API.
bool path_may_escape(std::string_view path) {
  const std::string low = lower(path);
  if (low.find("%2f") != std::string::npos || low.find("%5c") != std::string::npos ||
      low.find('\\') != std::string::npos) {
    return true;
  }
  std::size_t start = 0;
  while (start <= low.size()) {
    std::size_t end = low.find('/', start);
    if (end == std::string::npos) end = low.size();
    std::string segment = low.substr(start, end - start);
    for (std::size_t at; (at = segment.find("%2e")) != std::string::npos;) segment.replace(at, 3, ".");
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> ip_host_twin_url(std::string_view url) {
  std::string text(url);
  if (text.find("://") == std::string::npos) text = "https://" + text;
  const std::size_t scheme_end = text.find("://");
  const std::size_t authority_start = scheme_end + 3;
  std::size_t authority_end = text.find_first_of("/?#", authority_start);
  if (authority_end == std::string::npos) authority_end = text.size();
  const std::string_view authority = std::string_view(text).substr(authority_start, authority_end - authority_start);
  const std::size_t at = authority.rfind('@');
  const std::size_t host_start = at == std::string_view::npos ? 0 : at + 1;
  std::size_t host_end = authority.find(':', host_start);
  if (host_end == std::string_view::npos) host_end = authority.size();
  const std::string_view host = authority.substr(host_start, host_end - host_start);
  if (scheme_end == 0 || !is_ipv4_literal(host)) return std::nullopt;

  std::string twin(host);
  twin += '.';
  twin += kTwinDomain;
  std::string out = text.substr(0, authority_start + host_start) + twin + text.substr(authority_start + host_end);
  if (out.ends_with('/')) out.pop_back();
  return out;
}

std::string normalize_api_base(std::string_view base) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const std::size_t first = base.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  std::string out(base.substr(first, base.find_last_not_of(kSpace) - first + 1));
  if (out.ends_with('/')) out.pop_back();
  return out;
}

std::vector<std::string> api_allow_list(std::string_view primary, std::string_view fallback) {
  std::vector<std::string> bases;
  auto add = [&bases](std::string base) {
    if (!base.empty() && std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(std::move(base));
  };
  add(normalize_api_base(primary));
  const std::string fallback_base = normalize_api_base(fallback);
  if (!fallback_base.empty()) {
    if (auto twin = ip_host_twin_url(fallback_base)) add(*twin);
    add(fallback_base);
  }
  for (auto& base : bases) base += "/*";
  return bases;
}

Result<HttpScope> HttpScope::from_patterns(const std::vector<std::string>& patterns) {
  HttpScope scope;
  for (const auto& text : patterns) {
    if (!text.ends_with("/*")) return Error{"scope pattern " + text + " does not end in /*"};
    auto url = parse(std::string_view(text).substr(0, text.size() - 1));
    if (!url) return Error{"scope pattern " + text + " is not a URL"};
    Pattern pattern{lower(url_part(url.get(), CURLUPART_SCHEME)), lower(url_part(url.get(), CURLUPART_HOST)),
                    url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT), url_part(url.get(), CURLUPART_PATH)};
    if (pattern.scheme != "http" && pattern.scheme != "https") {
      return Error{"scope pattern " + text + " is neither http nor https"};
    }
    if (has_part(url.get(), CURLUPART_USER) || has_part(url.get(), CURLUPART_QUERY)) {
      return Error{"scope pattern " + text + " must name only a scheme, host, port and path"};
    }
    scope.patterns_.push_back(std::move(pattern));
    scope.texts_.push_back(text);
  }
  return scope;
}

Result<std::string> HttpScope::admit(std::string_view url) const {
  const Error refused{std::string(kScopeRefusal) + std::string(url)};
  auto parsed = parse(url);
  if (!parsed) return refused;
  CURLU* u = parsed.get();
  if (has_part(u, CURLUPART_USER) || has_part(u, CURLUPART_PASSWORD) || has_part(u, CURLUPART_OPTIONS) ||
      has_part(u, CURLUPART_ZONEID)) {
    return refused;
  }
  const std::string scheme = lower(url_part(u, CURLUPART_SCHEME));
  const std::string host = lower(url_part(u, CURLUPART_HOST));
  const std::string port = url_part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  const std::string path = url_part(u, CURLUPART_PATH);
  if (path_may_escape(path)) return refused;
  const bool inside = std::any_of(patterns_.begin(), patterns_.end(), [&](const Pattern& p) {
    return p.scheme == scheme && p.host == host && p.port == port && path.starts_with(p.path_prefix);
  });
  if (!inside) return refused;
  if (scheme != "http" && scheme != "https") return Error{"only http and https URLs can be requested: " + std::string(url)};
  // The fragment never leaves the client.
  curl_url_set(u, CURLUPART_FRAGMENT, nullptr, 0);
  std::string normalized = url_part(u, CURLUPART_URL);
  if (normalized.empty()) return refused;
  return normalized;
}

}  // namespace tallywise::shell
