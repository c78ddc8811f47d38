#include "shell/request_compression.h"

#include <zlib.h>

#include <limits>

namespace tw::shell {
namespace {

// windowBits 15 plus 16: zlib writes the gzip header and trailer instead of its own.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

}  // namespace

Result<std::string> gzipBytes(std::string_view bytes, int level) {
  // zlib counts in uInt; the bridge's bodies are far below that, but a caller could pass more.
  if (bytes.size() > std::numeric_limits<uInt>::max() / 2)
    return Error{"gzip: " + std::to_string(bytes.size()) + " bytes are more than one call compresses"};
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    return Error{std::string("gzip: ") + (stream.msg ? stream.msg : "zlib could not start")};
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // deflateBound is enough for one Z_FINISH call; anything but Z_STREAM_END is a fault.
  const int status = deflate(&stream, Z_FINISH);
  const std::string message = stream.msg ? stream.msg : "deflate answered " + std::to_string(status);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return Error{"gzip: " + message};
  return out;
}

bool compressRequestBody(BridgeRequest& request) {
  if (!request.compressBody || !request.body || request.body->size() <= kMinCompressedBodyBytes) return false;
  if (request.headers.has("Content-Encoding")) return false;
  auto compressed = gzipBytes(*request.body);
  if (!compressed || compressed.value().size() >= request.body->size()) return false;
  request.body = std::move(compressed).value();
  request.headers.add("Content-Encoding", "gzip");
  return true;
}

}  // namespace tw::shell
