// Request bodies that the page asks to travel compressed (`compressBody` of http.start): the
// ledger goes up whole, and its JSON shrinks to a fraction with gzip. A server that does not
// understand `Content-Encoding: gzip` would refuse such a body, so only the callers that know
// their endpoint accepts it ask.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/core/result.h"
#include "shell/bridge.h"

namespace tw::shell {

// Below this a body fits one packet either way, and the header costs more than it saves.
inline constexpr std::size_t kMinCompressedBodyBytes = 1024;
// The upload waits for the compression: on the 30 MB ledger (request_gzip_bench) level 5 takes
// about 1.5 times level 1's time for a fifth fewer bytes, while level 6 costs another quarter
// for 4 % fewer; with uplinks from 20 to 100 Mbit/s level 5 ends the upload soonest or close to it.
inline constexpr int kRequestGzipLevel = 5;

// `bytes` as one gzip member (RFC 1952), or what zlib reported.
[[nodiscard]] Result<std::string> gzipBytes(std::string_view bytes, int level = kRequestGzipLevel);

// Replaces the body by its gzip stream and adds `Content-Encoding: gzip` when the request asks
// for it, its body is larger than kMinCompressedBodyBytes, the caller set no Content-Encoding of
// its own (the body is encoded already) and the stream is smaller than the body. Otherwise, and
// when zlib fails, the request stays as it is: it is still a valid request, only larger. True
// when the body was compressed.
bool compressRequestBody(BridgeRequest& request);

}  // namespace tw::shell
