/*
 * Gzip support for HTTP bodies. gunzip inflates a request body under a size bound, and gzip
 * compresses a response whole. acceptsCoding reads an Accept-Encoding header, and GzipCache keeps
 * compressed copies keyed by size and hash. Both stream wrappers pass 16 + MAX_WBITS, which
 * selects the gzip header and trailer, and end the stream only when it opened.
 */
#include "server/src/http/content_coding.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

#include "lib/core/ascii.h"

namespace tw::server::http {
namespace {

constexpr std::size_t kStep = 64 * 1024;

struct InflateStream {
  z_stream z{};
  bool open = false;
  InflateStream() { open = inflateInit2(&z, 16 + MAX_WBITS) == Z_OK; }
  ~InflateStream() {
    if (open) inflateEnd(&z);
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
};

struct DeflateStream {
  z_stream z{};
  bool open = false;
  explicit DeflateStream(int level) {
    open = deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~DeflateStream() {
    if (open) deflateEnd(&z);
  }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
};

// Appends without letting the string's own growth reserve beyond the limit: reserve() on a
// string that holds text may round up to twice its capacity, on a fresh one it takes the size
// asked for.
void appendBounded(std::string& out, const char* data, std::size_t size, std::size_t limit) {
  std::size_t needed = out.size() + size;
  if (needed > out.capacity()) {
    std::string grown;
    // Suppose out holds 100 bytes at capacity 100, 50 more arrive and the limit is 120: capacity
    // becomes min(max(150, 200), 120) = 120.
    grown.reserve(std::min(std::max(needed, out.capacity() * 2), limit));
    grown.append(out);
    out.swap(grown);
  }
  out.append(data, size);
}

// The q-value of one Accept-Encoding entry's parameters; none when it is malformed.
std::optional<double> qualityOf(std::string_view params) {
  double q = 1;
  while (!params.empty()) {
    auto semicolon = params.find(';');
    std::string_view param = trimAscii(params.substr(0, semicolon));
    params = semicolon == std::string_view::npos ? std::string_view() : params.substr(semicolon + 1);
    // Parameters other than q are skipped, and a later q overrides an earlier one.
    if (param.size() < 2 || toLowerAscii(param[0]) != 'q' || param[1] != '=') continue;
    std::string_view text = trimAscii(param.substr(2));
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), q);
    // A q that is not wholly a number from 0 to 1, such as q=2 or q=0.5x, makes the entry
    // malformed.
    if (ec != std::errc() || end != text.data() + text.size() || q < 0 || q > 1) return std::nullopt;
  }
  return q;
}

}  // namespace

Result<void, InflateError> gunzip(std::string_view compressed, std::size_t limit, std::string& out) {
  InflateStream stream;
  if (!stream.open) return Unexpected(InflateError::Broken);
  z_stream& z = stream.z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  // avail_in is 32-bit, so input beyond UINT32_MAX bytes waits in unfed and is handed over in
  // later pieces.
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(compressed.size(), UINT32_MAX));
  std::size_t unfed = compressed.size() - z.avail_in;
  auto chunk = std::make_unique<char[]>(kStep);
  while (true) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.get());
    z.avail_out = static_cast<uInt>(kStep);
    int rc = inflate(&z, Z_NO_FLUSH);
    std::size_t produced = kStep - z.avail_out;
    // Checked before appending, so out never grows past limit. With 100 KiB allowed and 64 KiB
    // held, a 64 KiB chunk fails.
    if (produced > limit - out.size()) return Unexpected(InflateError::TooLarge);
    appendBounded(out, chunk.get(), produced, limit);
    // Refills only once zlib has taken all of the current piece, when next_in, advanced by
    // inflate, already points at the next one.
    if (z.avail_in == 0 && unfed > 0) {
      std::size_t more = std::min<std::size_t>(unfed, UINT32_MAX);
      z.avail_in = static_cast<uInt>(more);
      unfed -= more;
    }
    if (rc == Z_STREAM_END) {
      if (z.avail_in == 0 && unfed == 0) return Ok{};
      // Another member follows (gzip streams may be concatenated).
      if (inflateReset(&z) != Z_OK) return Unexpected(InflateError::Broken);
      continue;
    }
    // Z_OK means progress, so the loop goes on; any other code ends it as Broken.
    if (rc == Z_OK) continue;
    // Z_BUF_ERROR with output room left: the input ended inside the stream.
    return Unexpected(InflateError::Broken);
  }
}

std::string gzip(std::string_view plain, int level) {
  DeflateStream stream(level);
  std::string out;
  if (!stream.open) return out;
  z_stream& z = stream.z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  std::size_t unfed = plain.size();
  auto chunk = std::make_unique<char[]>(kStep * 4);
  // JSON shrinks several times over: a quarter of the input is room enough in most cases.
  out.reserve(plain.size() / 4 + 64);
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && unfed > 0) {
      std::size_t more = std::min<std::size_t>(unfed, UINT32_MAX);
      z.avail_in = static_cast<uInt>(more);
      unfed -= more;
    }
    z.next_out = reinterpret_cast<Bytef*>(chunk.get());
    z.avail_out = static_cast<uInt>(kStep * 4);
    // Z_FINISH only once the last piece is handed over; deflate returns Z_OK until all output has
    // left, then Z_STREAM_END.
    rc = deflate(&z, unfed == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) return std::string();
    out.append(chunk.get(), kStep * 4 - z.avail_out);
  }
  return out;
}

bool acceptsCoding(std::string_view acceptEncoding, std::string_view wanted) {
  const bool gzip = equalsIgnoringCase(wanted, "gzip");
  std::optional<bool> namedQuality;  // set when the coding is named
  bool star = false;
  while (!acceptEncoding.empty()) {
    auto comma = acceptEncoding.find(',');
    std::string_view entry = acceptEncoding.substr(0, comma);
    acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    auto semicolon = entry.find(';');
    std::string_view coding = trimAscii(entry.substr(0, semicolon));
    auto q = qualityOf(semicolon == std::string_view::npos ? std::string_view() : entry.substr(semicolon + 1));
    // An entry with a malformed q counts as not accepted, and q=0 refuses outright.
    bool accepted = q && *q > 0;
    if (equalsIgnoringCase(coding, wanted) || (gzip && equalsIgnoringCase(coding, "x-gzip"))) {
      // A named entry overrides "*", and several named entries accept when any does, with x-gzip
      // counting as gzip. So "gzip;q=0, *" refuses gzip, and so does "br, *;q=0".
      namedQuality = namedQuality.value_or(false) || accepted;
    } else if (coding == "*") {
      star = accepted;
    }
  }
  return namedQuality ? *namedQuality : star;
}

std::string GzipCache::gzip(std::string_view plain) {
  const Key key{plain.size(), std::hash<std::string_view>{}(plain)};
  {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
  }
  // Compressed with the lock released, so lookups go on meanwhile; two threads missing the same
  // text may both compress it.
  std::string packed = http::gzip(plain);
  std::lock_guard lock(mutex_);
  // A site's files fit many times over; should they not, the cache starts afresh.
  if (bytes_ + packed.size() > kMaxBytes) {
    entries_.clear();
    bytes_ = 0;
  }
  // emplace does nothing when another thread stored the key meanwhile, so bytes_ counts only the
  // stored copy.
  if (entries_.emplace(key, packed).second) bytes_ += packed.size();
  return packed;
}

std::size_t GzipCache::entries() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace tw::server::http
