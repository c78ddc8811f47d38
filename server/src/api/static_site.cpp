#include "api/static_site.h"

#include "lib/core/percent_encoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "api/json_body.h"
#include "core/unique_fd.h"
#include "http/url.h"

namespace tw::api {
namespace fs = std::filesystem;
namespace {

// The file's bytes when it is a regular file that resolves inside `root` (no symbolic link
// may lead out of it).
std::optional<std::string> read_inside(const fs::path& root, const fs::path& file) {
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

http::Response plain_error(int status, const char* code, const char* message) {
  http::Response r;
  r.status = status;
  r.body = dump_json(json{{"code", code}, {"message", message}});
  r.set_header("Content-Type", "application/json; charset=utf-8");
  return r;
}

}  // namespace

std::string media_type_for(const fs::path& file) {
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

std::optional<fs::path> StaticSite::resolve(const std::string& decoded_path) const {
  fs::path rel = fs::path(decoded_path).relative_path();
  fs::path base = root_ / rel;
  for (const fs::path& candidate : {base, fs::path(base.string() + ".html"), base / "index.html"}) {
    std::error_code ec;
    if (!rel.empty() && fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

http::Response StaticSite::serve(const http::Request& request) const {
  if (request.method != "GET" && request.method != "HEAD") {
    http::Response r = plain_error(405, "METHOD_NOT_ALLOWED", "Only GET and HEAD are allowed here.");
    r.set_header("Allow", "GET, HEAD");
    return r;
  }
  auto decoded = percentDecodeStrict(request.path);
  if (!decoded || decoded->find('\0') != std::string::npos || decoded->find('\\') != std::string::npos) {
    return plain_error(400, "BAD_REQUEST", "Malformed path.");
  }
  for (const auto& part : fs::path(*decoded)) {
    if (part == "..") return plain_error(400, "BAD_REQUEST", "Malformed path.");
  }
  std::optional<std::string> body;
  fs::path served;
  if (auto file = resolve(*decoded)) {
    body = read_inside(root_, *file);
    served = *file;
  }
  if (!body) {
    served = root_ / "index.html";
    body = read_inside(root_, served);
  }
  if (!body) return plain_error(404, "NOT_FOUND", "Not found.");
  http::Response r;
  r.body = std::move(*body);
  std::string type = media_type_for(served);
  r.set_header("Content-Type", type);
  if (type.rfind("text/html", 0) == 0) {
    r.set_header("Content-Security-Policy", kContentSecurityPolicy);
    // The page's address can carry a one-time token; keep it out of Referer headers.
    r.set_header("Referrer-Policy", "no-referrer");
    r.set_header("Cache-Control", "no-cache");
  } else {
    r.set_header("Cache-Control", "public, max-age=300");
  }
  return r;
}

}  // namespace tw::api
