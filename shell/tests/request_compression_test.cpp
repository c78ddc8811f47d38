// Request bodies compressed for the upload: what a server's inflate gets back, and which
// requests must leave the bridge exactly as the page made them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "shell/request_compression.h"

namespace tw::shell {
namespace {

// What a server does with a body sent `Content-Encoding: gzip`; none when the stream is not one
// complete gzip member.
std::optional<std::string> gunzip(std::string_view stream) {
  // Adding 16 to the 15 window bits makes zlib accept only the gzip wrapper, so a raw or
  // zlib-wrapped stream fails here.
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  std::string out;
  char buffer[16384];
  int status = Z_OK;
  // Each pass drains at most 16 KiB into `out`; the loop ends on Z_STREAM_END at the member's end,
  // or on any error, including Z_BUF_ERROR when input runs out early.
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  // Both conditions are needed: a truncated stream never reaches Z_STREAM_END, and bytes left
  // after the member would make it more than one complete member.
  const bool complete = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return complete ? std::optional(out) : std::nullopt;
}

// Ledger-like JSON: repetitive, as the real upload is.
std::string ledgerJson(std::size_t transactions) {
  std::string text = R"({"transactions":[)";
  // Records differ only in id, amount and small cycling fields, so the text compresses well; for i
  // = 300 the amount is 300 * 37 % 10007 = 1093.
  for (std::size_t i = 0; i < transactions; ++i) {
    if (i) text += ',';
    text += R"({"id":"t-)" + std::to_string(i) + R"(","amount":)" + std::to_string(i * 37 % 10007) +
            R"(,"title":"Groceries \u00e9 ")" + std::to_string(i % 13) + R"(","date":"2026-01-)" +
            std::to_string(10 + i % 18) + R"("})";
  }
  return text + "]}";
}

std::string randomBytes(std::size_t n) {
  // A fixed seed gives the same bytes on every run; random bytes barely compress, so they test the
  // case where gzip does not shrink the body.
  std::mt19937 random(7);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// A PUT of the ledger that asks for compression unless told otherwise, with no headers by default.
BridgeRequest upload(std::optional<std::string> body, bool compress = true, HttpHeaders headers = {}) {
  return BridgeRequest{"PUT", "http://127.0.0.1:8787/api/ledger", std::move(headers), std::move(body), compress};
}

TEST(RequestCompression, GzipStreamsInflateToTheirInput) {
  for (const std::string& input : {std::string(), std::string("x"), ledgerJson(20000), randomBytes(100000)}) {
    auto stream = gzipBytes(input);
    ASSERT_TRUE(stream.ok()) << stream.error().message;
    // A gzip member has a 10-byte header and an 8-byte trailer, so 18 is the floor even for empty
    // input.
    ASSERT_GE(stream.value().size(), 18u);  // header and trailer even for nothing
    EXPECT_EQ(stream.value().substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(gunzip(stream.value()), input) << input.size() << " bytes";
  }
}

TEST(RequestCompression, AskedForAndWorthItTheBodyTravelsGzipped) {
  const std::string json = ledgerJson(5000);
  // The second body is one byte over kMinCompressedBodyBytes; together with the "small body" case
  // below, this pins the threshold: a body must be strictly longer than it.
  for (const std::string& body : {json, std::string(kMinCompressedBodyBytes + 1, '{')}) {
    BridgeRequest request = upload(body, true, {{"Content-Type", "application/json"}});
    EXPECT_TRUE(compressRequestBody(request));
    // The caller's headers stay, and Content-Encoding: gzip is added after them.
    EXPECT_EQ(request.headers, (HttpHeaders{{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}));
    ASSERT_TRUE(request.body);
    EXPECT_LT(request.body->size(), body.size());
    EXPECT_EQ(gunzip(*request.body), body);
    EXPECT_EQ(request.method, "PUT");
  }
}

TEST(RequestCompression, OtherRequestsLeaveAsTheyCame) {
  const std::string json = ledgerJson(2000);
  struct Case {
    const char* what;
    BridgeRequest request;
  };
  // Each request must make compressRequestBody return false and keep its body and headers
  // unchanged; the lowercase "content-encoding" still counts as an encoding already set.
  const Case cases[] = {
      {"not asked for", upload(json, false)},
      {"no body", upload(std::nullopt)},
      {"empty body", upload(std::string())},
      {"small body", upload(std::string(kMinCompressedBodyBytes, '{'))},
      {"encoded by the caller already", upload(json, true, {{"content-encoding", "br"}})},
      {"nothing to gain", upload(randomBytes(64 << 10))},
  };
  for (const auto& [what, original] : cases) {
    // A copy, so the untouched original remains to compare with.
    BridgeRequest request = original;
    EXPECT_FALSE(compressRequestBody(request)) << what;
    EXPECT_EQ(request.body, original.body) << what;
    EXPECT_EQ(request.headers, original.headers) << what;
  }
}

}  // namespace
}  // namespace tw::shell
