#include "lib/core/api_bases.h"

#include <algorithm>

#include "lib/core/ascii.h"

namespace tw {

std::string normaliseBase(std::string_view base) {
  base = trimAscii(base);
  if (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

namespace {

bool isIpv4(std::string_view host) {
  int groups = 0;
  std::size_t start = 0;
  while (start <= host.size()) {
    std::size_t end = host.find('.', start);
    if (end == std::string_view::npos) end = host.size();
    const auto group = host.substr(start, end - start);
    if (group.empty() || group.size() > 3) return false;
    if (!std::all_of(group.begin(), group.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    if (std::stoi(std::string(group)) > 255) return false;
    ++groups;
    start = end + 1;
    if (end == host.size()) break;
  }
  return groups == 4;
}

}  // namespace

std::optional<std::string> ipHostTwinUrl(std::string_view url) {
  std::string text = normaliseBase(url);
  if (text.find("://") == std::string::npos) text = "https://" + text;
  const std::size_t schemeEnd = text.find("://");
  const std::size_t hostStart = schemeEnd + 3;
  std::size_t authorityEnd = text.find_first_of("/?#", hostStart);
  if (authorityEnd == std::string::npos) authorityEnd = text.size();
  const std::string_view authority = std::string_view(text).substr(hostStart, authorityEnd - hostStart);
  if (schemeEnd == 0 || authority.find('@') != std::string_view::npos) return std::nullopt;
  const std::string_view host = authority.substr(0, authority.find(':'));
  if (!isIpv4(host)) return std::nullopt;
  std::string twin = text.substr(0, hostStart) + std::string(host) + "." + std::string(kTwinDomain) +
                     text.substr(hostStart + host.size());
  if (twin.back() == '/') twin.pop_back();
  return twin;
}

std::string joinUrl(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(base) + "/" + std::string(path);
}

ApiBases makeApiBases(std::string_view primary, std::string_view fallback) {
  ApiBases bases{normaliseBase(primary), normaliseBase(fallback)};
  // A fallback equal to the primary, or beside a relative primary, is no fallback.
  if (bases.fallback == bases.primary || bases.primary.starts_with("/")) bases.fallback.clear();
  return bases;
}

std::vector<std::string> ApiBases::fallbackCandidates() const {
  std::vector<std::string> out;
  if (fallback.empty()) return out;
  if (auto twin = ipHostTwinUrl(fallback); twin && *twin != fallback) out.push_back(*twin);
  out.push_back(fallback);
  return out;
}

std::vector<std::string> ApiBases::allCandidates() const {
  std::vector<std::string> out;
  if (!primary.empty()) out.push_back(primary);
  for (auto& c : fallbackCandidates()) {
    if (c != primary) out.push_back(std::move(c));
  }
  return out;
}

}  // namespace tw
