#pragma once
// The API bases fixed at build time and the order in which they are tried. The front end tries
// exactly these, and the shell's HTTP bridge allows exactly these, so both use this one rule.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The wildcard-DNS domain for host-name twins of IPv4 addresses: every name
// "<a>.<b>.<c>.<d>.sslip.io" resolves to a.b.c.d, so an HTTPS certificate can name the twin.
inline constexpr std::string_view kTwinDomain = "sslip.io";

// Trimmed, without one trailing slash.
std::string normaliseBase(std::string_view base);
// "https://203.0.113.7/api" -> "https://203.0.113.7.sslip.io/api". None for a host name, and
// none for a URL with user information: credentials are never carried over to another host.
// A URL without a scheme is read as https.
std::optional<std::string> ipHostTwinUrl(std::string_view url);
// Base and path joined with exactly one slash.
std::string joinUrl(std::string_view base, std::string_view path);

struct ApiBases {
  std::string primary;   // empty: not configured
  std::string fallback;  // empty: none

  std::vector<std::string> fallbackCandidates() const;  // twin (when distinct), then fallback
  std::vector<std::string> allCandidates() const;       // primary, then the fallback candidates
};

ApiBases makeApiBases(std::string_view primary, std::string_view fallback);

}  // namespace tw
