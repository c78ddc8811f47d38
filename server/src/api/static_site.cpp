#include "server/src/api/static_site.h"

#include "lib/core/percent_encoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "server/src/api/errors.h"
#include "server/src/core/unique_fd.h"
#include "server/src/http/content_coding.h"
#include "server/src/http/url.h"

namespace tw::server::api {
namespace fs = std::filesystem;
namespace {

// The file's bytes when it is a regular file that resolves inside `root` (no symbolic link
// may lead out of it).
std::optional<std::string> readInside(const fs::path& root, const fs::path& file) {
  std::error_code ec;
  fs::path real = fs::canonical(file, ec);
  if (ec) return std::nullopt;
  auto rel = real.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  UniqueFd fd(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::read(fd.get(), data.data() + done, data.size() - done);
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return data;
}

// Whether the file's name carries the hash of its content ("common-<32 hex digits>.js", as the
// build names scripts, the module and the stylesheet): such a file never changes under its name.
bool contentHashed(const fs::path& file) {
  constexpr std::size_t kHashDigits = 32;
  std::string stem = file.stem().string();
  if (stem.size() <= kHashDigits || stem[stem.size() - kHashDigits - 1] != '-') return false;
  return std::all_of(stem.end() - kHashDigits, stem.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The build leaves brotli and gzip copies beside the larger files (name + ".br", + ".gz"). A
// client that takes one gets it as it is, brotli first, with nothing compressed per request.
void takePrecompressed(const fs::path& root, const fs::path& file, const http::Request& request, std::string& body,
                       http::Response& r) {
  struct Copy {
    const char* coding;
    const char* suffix;
  };
  constexpr Copy kCopies[] = {{"br", ".br"}, {"gzip", ".gz"}};
  const auto accepted = request.headers.get("accept-encoding");
  bool copied = false;
  for (const Copy& copy : kCopies) {
    fs::path packed = file;
    packed += copy.suffix;
    std::error_code ec;
    if (!fs::is_regular_file(packed, ec)) continue;
    copied = true;
    if (!accepted || !http::acceptsCoding(*accepted, copy.coding)) continue;
    if (auto bytes = readInside(root, packed)) {
      body = std::move(*bytes);
      r.headers.set("Content-Encoding", copy.coding);
      break;
    }
  }
  if (copied) r.headers.set("Vary", "Accept-Encoding");
}

http::Response plainError(int status, ErrorCode code, const char* message) {
  return errorResponse(error(status, code, message));
}

}  // namespace

std::string mediaTypeFor(const fs::path& file) {
  std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".png") return "image/png";
  if (ext == ".ttf") return "font/ttf";
  if (ext == ".ico") return "image/vnd.microsoft.icon";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

StaticSite::StaticSite(fs::path root) {
  std::error_code ec;
  root_ = fs::canonical(root, ec);
  if (ec) root_ = fs::absolute(root).lexically_normal();
}

std::optional<fs::path> StaticSite::resolve(const std::string& decodedPath) const {
  fs::path rel = fs::path(decodedPath).relative_path();
  fs::path base = root_ / rel;
  for (const fs::path& candidate : {base, fs::path(base.string() + ".html"), base / "index.html"}) {
    std::error_code ec;
    if (!rel.empty() && fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

http::Response StaticSite::serve(const http::Request& request) const {
  if (request.method != "GET" && request.method != "HEAD") {
    http::Response r = plainError(405, ErrorCode::MethodNotAllowed, "Only GET and HEAD are allowed here.");
    r.headers.set("Allow", "GET, HEAD");
    return r;
  }
  auto decoded = percentDecodeStrict(request.path);
  if (!decoded || decoded->find('\0') != std::string::npos || decoded->find('\\') != std::string::npos) {
    return plainError(400, ErrorCode::BadRequest, "Malformed path.");
  }
  for (const auto& part : fs::path(*decoded)) {
    if (part == "..") return plainError(400, ErrorCode::BadRequest, "Malformed path.");
    // Dotfiles (.env, .git, .htpasswd) are a deployment's secrets, never part of a built site.
    if (part.native().starts_with('.')) return plainError(404, ErrorCode::NotFound, "Not found.");
  }
  std::optional<std::string> body;
  fs::path served;
  if (auto file = resolve(*decoded)) {
    body = readInside(root_, *file);
    served = *file;
  }
  if (!body) {
    served = root_ / "index.html";
    body = readInside(root_, served);
  }
  if (!body) return plainError(404, ErrorCode::NotFound, "Not found.");
  http::Response r;
  std::string type = mediaTypeFor(served);
  takePrecompressed(root_, served, request, *body, r);
  r.body = std::move(*body);
  r.headers.set("Content-Type", type);
  r.headers.set("X-Content-Type-Options", "nosniff");
  if (type.rfind("text/html", 0) == 0) {
    // No other site may frame a page of the ledger (clickjacking); older browsers read only this.
    r.headers.set("X-Frame-Options", "DENY");
    r.headers.set("Content-Security-Policy", kContentSecurityPolicy);
    // The page's address can carry a one-time token; keep it out of Referer headers.
    r.headers.set("Referrer-Policy", "no-referrer");
    r.headers.set("Cache-Control", "no-cache");
  } else if (contentHashed(served)) {
    // A new build names its files anew, so a browser never needs to ask again.
    r.headers.set("Cache-Control", "public, max-age=31536000, immutable");
  } else {
    r.headers.set("Cache-Control", "public, max-age=300");
  }
  return r;
}

}  // namespace tw::server::api
