// gzip for request bodies and answers: what inflates, what is refused, and that a body far larger
// inflated than sent never costs more memory than the limit.

#include "server/src/http/content_coding.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>

namespace tw::server::http {
namespace {

// `size` zero bytes as one gzip stream, made without holding them all.
std::string gzippedZeros(std::size_t size) {
  z_stream z{};
  // A window-bits value of 16 + MAX_WBITS makes zlib write a gzip header and trailer instead of
  // its own wrapper.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  // One 1 MiB buffer of zeros is fed again on every pass, so 256 MiB is never held at once.
  const std::string zeros(1 << 20, '\0');
  auto chunk = std::make_unique<unsigned char[]>(1 << 16);
  std::string out;
  for (std::size_t left = size;;) {
    std::size_t piece = std::min(left, zeros.size());
    left -= piece;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(piece);
    // Only the last piece asks for Z_FINISH; before that, deflate may keep input buffered.
    int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    do {
      z.next_out = chunk.get();
      z.avail_out = 1 << 16;
      rc = deflate(&z, flush);
      out.append(reinterpret_cast<char*>(chunk.get()), (1 << 16) - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&z);
  return out;
}

TEST(Gzip, InflatesWhatItCompressesUpToTheLimit) {
  const std::string text = R"({"transactions":[)" + std::string(5000, 'x') + "]}";
  const std::string packed = gzip(text);
  // This guards the cases below: 5000 repeated bytes must shrink to under a tenth, or the test
  // would not be inflating anything large.
  ASSERT_LT(packed.size(), text.size() / 10);
  struct Case {
    const char* name;
    std::string body;
    std::size_t limit;
    bool tooLarge;
    std::string inflated;
  };
  // A limit equal to the inflated size passes, one byte less fails, concatenated members inflate
  // to their joined text, and empty content fits a zero limit.
  const Case cases[] = {
      {"whole", packed, text.size() + 100, false, text},
      {"exactly the limit", packed, text.size(), false, text},
      {"one byte over", packed, text.size() - 1, true, ""},
      {"two members, concatenated", gzip("ab") + gzip("cd"), 10, false, "abcd"},
      {"empty content", gzip(""), 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    auto r = gunzip(c.body, c.limit, out);
    // On TooLarge, what `out` holds is not checked here; only the error kind is.
    if (c.tooLarge) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), InflateError::TooLarge);
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(out, c.inflated);
  }
}

TEST(Gzip, ABombIsStoppedAtTheLimitWithoutReservingMore) {
  const std::string bomb = gzippedZeros(std::size_t{256} << 20);
  ASSERT_LT(bomb.size(), 512u << 10) << "256 MiB in a few hundred kilobytes";
  // One power of two and one odd size, 3,000,001, so the capacity bound is checked at a limit no
  // growth step lands on.
  for (std::size_t limit : {std::size_t{1} << 20, std::size_t{3'000'001}}) {
    std::string out;
    auto r = gunzip(bomb, limit, out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), InflateError::TooLarge);
    // The capacity bound shows the 256 MiB bomb never grew the buffer past the limit, not even by
    // reserving space.
    EXPECT_LE(out.capacity(), limit) << "nothing held or reserved beyond the limit";
  }
}

TEST(Gzip, RefusesWhatIsNotOneWholeGzipStream) {
  const std::string packed = gzip(std::string(3000, 'a') + "tail");
  std::string corrupted = packed;
  // The gzip trailer is a CRC32 then the length, 8 bytes in all, so size() - 6 falls inside the
  // CRC.
  corrupted[corrupted.size() - 6] ^= 0x55;  // the CRC no longer matches
  std::string zlibFormat(64, '\0');
  uLongf zlibSize = zlibFormat.size();
  // compress() writes zlib's wrapper; 64 bytes is plenty for two input bytes, and the string is
  // trimmed to the length it reports.
  compress(reinterpret_cast<Bytef*>(zlibFormat.data()), &zlibSize, reinterpret_cast<const Bytef*>("{}"), 2);
  zlibFormat.resize(zlibSize);
  const std::pair<const char*, std::string> cases[] = {
      {"nothing", ""},
      {"plain text", "{\"a\":1}"},
      {"cut short", packed.substr(0, packed.size() / 2)},
      {"without its trailer", packed.substr(0, packed.size() - 8)},
      {"a wrong checksum", corrupted},
      {"trailing bytes", packed + "garbage"},
      {"zlib's format, not gzip's", zlibFormat},
  };
  for (const auto& [name, body] : cases) {
    std::string out;
    // The 1 MiB limit is far above every content, so only Broken, never TooLarge, can come back.
    auto r = gunzip(body, 1 << 20, out);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), InflateError::Broken) << name;
  }
}

TEST(Gzip, TheSharedCacheCompressesEachContentOnce) {
  GzipCache cache;
  const std::string wasm(200'000, 'w');
  const std::string other(200'000, 'o');
  const std::string first = cache.gzip(wasm);
  EXPECT_EQ(cache.gzip(wasm), first);
  EXPECT_EQ(cache.entries(), 1u);
  std::string back;
  // The limit is exactly the content's size, which the first test shows is allowed.
  ASSERT_TRUE(gunzip(cache.gzip(other), other.size(), back).ok());
  EXPECT_EQ(back, other) << "another content is another entry";
  EXPECT_EQ(cache.entries(), 2u);
}

}  // namespace
}  // namespace tw::server::http
