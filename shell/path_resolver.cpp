#include "path_resolver.h"

#include <array>

#include "utf8.h"

namespace tallywise::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    std::size_t n = utf8_sequence(bytes, i, bad);
    if (n) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append(kReplacement);
      i += bad;
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      raw.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      raw.push_back(text[i]);
    }
  }
  return utf8_lossy(raw);
}

ResolvedPath resolve_asset_path(std::string_view request_path, const std::function<bool(std::string_view)>& exists) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  ResolvedPath result;
  result.decoded = percent_decode(request_path);

  std::string_view name = result.decoded;
  if (name.empty()) {
    result.key = std::string(kEntryPageKey);
    return result;
  }
  if (name.starts_with('/')) name.remove_prefix(1);

  const std::string base = "/" + std::string(name);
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

}  // namespace tallywise::shell
