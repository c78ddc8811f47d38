/*
 * Picks a response's media type. A known extension of the last path segment decides first. Failing
 * that, the content's first bytes are checked for HTML, then PNG, then an sfnt font signature,
 * with application/octet-stream as the last resort.
 */
#include "shell/media_type.h"

#include <array>
#include <cctype>

namespace tw::shell {
namespace {

struct Extension {
  std::string_view suffix;
  std::string_view type;
};

constexpr std::array kByExtension{
    Extension{".html", "text/html"},
    Extension{".js", "text/javascript"},
    Extension{".json", "application/json"},
    Extension{".ico", "image/vnd.microsoft.icon"},
    Extension{".css", "text/css"},
    // WebAssembly.instantiateStreaming rejects a module served as anything else.
    Extension{".wasm", "application/wasm"},
};

// Only the last segment is looked at, and the dot is kept: "/x.min.js" gives ".js", and "/a.b/c"
// gives nothing.
std::string_view extensionOf(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool startsWithBytes(std::span<const std::uint8_t> content, std::string_view signature) {
  if (content.size() < signature.size()) return false;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    if (content[i] != static_cast<std::uint8_t>(signature[i])) return false;
  }
  return true;
}

// The HTML patterns of the WHATWG sniffing rules: after leading whitespace, one of these tags
// (case-insensitive) followed by a space or '>'.
bool looksLikeHtml(std::span<const std::uint8_t> content) {
  static constexpr std::array<std::string_view, 17> kTags{
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  std::size_t i = 0;
  // A UTF-8 byte order mark is skipped before the whitespace.
  if (startsWithBytes(content, "\xEF\xBB\xBF")) i = 3;
  while (i < content.size() &&
         (content[i] == ' ' || content[i] == '\t' || content[i] == '\n' || content[i] == '\r' || content[i] == '\f')) {
    ++i;
  }
  for (std::string_view tag : kTags) {
    // At least one byte must follow the tag, since that byte has to be a space or '>'; this check
    // also keeps content[i + tag.size()] in range. The subtraction cannot wrap, because i never
    // exceeds content.size().
    if (content.size() - i <= tag.size()) continue;
    bool match = true;
    for (std::size_t k = 0; k < tag.size() && match; ++k) {
      // Only the content is upper-cased and the tags are written in upper case, so "<html>" and
      // "<Html " both match "<HTML".
      match = std::toupper(content[i + k]) == static_cast<unsigned char>(tag[k]);
    }
    std::uint8_t next = content[i + tag.size()];
    if (match && (next == ' ' || next == '>')) return true;
  }
  return false;
}

}  // namespace

std::string_view mediaTypeFor(std::string_view requestPath, std::span<const std::uint8_t> content) {
  std::string_view ext = extensionOf(requestPath);
  for (const auto& e : kByExtension) {
    if (ext == e.suffix) return e.type;
  }
  if (looksLikeHtml(content)) return "text/html";
  if (startsWithBytes(content, "\x89PNG\r\n\x1A\n")) return "image/png";
  // The length is given explicitly: a view built from the literal alone would stop at its first
  // zero byte.
  if (startsWithBytes(content, std::string_view("\x00\x01\x00\x00\x00", 5))) return "application/font-sfnt";
  return "application/octet-stream";
}

}  // namespace tw::shell
