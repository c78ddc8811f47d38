// Which URLs the HTTP bridge may reach: an allow list of "<base>/*" patterns built from the API
// bases fixed at build time, and nothing else. URLs are read with libcurl's own URL parser, and
// the bridge then sends exactly the URL that was checked, so the check and the connection can
// never disagree about the host, port or path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"

namespace tw::shell {

inline constexpr std::string_view kScopeRefusal = "url not allowed on the configured scope: ";

// "<base>/*" for every base the front end tries (lib/core/api_bases.h): the primary, the
// fallback's twin and the fallback, in that order, without duplicates.
[[nodiscard]] std::vector<std::string> apiAllowList(std::string_view primary, std::string_view fallback);

class HttpScope {
 public:
  // Every pattern is an absolute http(s) URL ending in "/*"; the star matches any remainder of
  // the path (and any query).
  [[nodiscard]] static Result<HttpScope> fromPatterns(const std::vector<std::string>& patterns);

  // The URL to send when it lies inside the scope; otherwise exactly kScopeRefusal + `url`.
  // Refused too: user names or passwords in the URL, and paths that a server could read as
  // leaving the base (percent-encoded dot segments, slashes or backslashes).
  [[nodiscard]] Result<std::string> admit(std::string_view url) const;

  [[nodiscard]] const std::vector<std::string>& patterns() const { return texts_; }

 private:
  struct Pattern {
    std::string scheme, host, port, pathPrefix;
  };
  std::vector<Pattern> patterns_;
  std::vector<std::string> texts_;
};

}  // namespace tw::shell
