/*
 * Tests for the packer functions: each test builds a throw-away front-end build with Dist, then
 * runs packDirectory, mostly through packOk. Results are checked by decoding every Brotli stream
 * back and comparing it with the file on disk. The tests cover the sorted key order and which
 * assets get a script hash, and the ways verifyRoundtrip rejects a bad stream. They also cover a
 * symlinked file, a build with no entry page, a cached stream that must be thrown away, and a
 * manifest and blob from one run seeding the next run's cache.
 */
#include "packer.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using namespace tallywise::packer;

namespace {

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The output buffer holds only size bytes, so a stream that needs more fails the status check.
// Callers pass size + 1, so a stream that decodes one byte too long shows up as an extra byte in
// the compared string.
std::string decode(const Bytes& compressed, std::size_t size) {
  std::string out(size, '\0');
  std::size_t outSize = size;
  auto status = BrotliDecoderDecompress(compressed.size(), compressed.data(), &outSize,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  EXPECT_EQ(status, BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(outSize);
  return out;
}

// A throw-away front-end build in the test's temporary directory.
class Dist {
 public:
  // The root joins the tag, the process id and the running test's name, so the two Dist objects of
  // one test and concurrent test processes get separate directories. The name comes from the
  // running test, so a Dist can only be built inside a test body.
  explicit Dist(const std::string& tag = "dist")
      : root_(fs::path(::testing::TempDir()) / (tag + "-" + std::to_string(::getpid()) + "-" + name())) {
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~Dist() { fs::remove_all(root_); }
  // rel is relative to the root; missing parent directories are created first.
  void put(const std::string& rel, std::string_view content) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << content;
  }
  // A missing file reads as an empty string.
  std::string read(const std::string& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const fs::path& root() const { return root_; }

 private:
  static std::string name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
  fs::path root_;
};

// A pack error is recorded as a non-fatal failure carrying the packer's message, and the empty
// result then trips the caller's size assertion.
std::vector<PackedAsset> packOk(const Dist& dist, const PackCache& cache = {}) {
  auto result = packDirectory(dist.root(), cache);
  if (auto* err = std::get_if<PackError>(&result)) {
    ADD_FAILURE() << err->message;
    return {};
  }
  return std::get<std::vector<PackedAsset>>(result);
}

}  // namespace

TEST(Packer, EveryFileOfTheBuildDecodesBackToItsBytesUnderItsKey) {
  Dist dist;
  dist.put("index.html", "<!DOCTYPE html><title>Tallywise</title>");
  dist.put("static/js/[id]-0123.js", "abc");
  dist.put("static/js/entry-4567.js", std::string(100000, 'x'));
  dist.put("assets/images/empty.png", "");
  // The server's precompressed copies stay out of the shell.
  dist.put("static/js/entry-4567.js.br", "BR");
  dist.put("static/js/entry-4567.js.gz", "GZ");

  auto assets = packOk(dist);
  // Four assets, because the .br and .gz copies are skipped while the empty image is kept with
  // size 0.
  ASSERT_EQ(assets.size(), 4u);
  std::vector<std::string> keys;
  for (const auto& a : assets) {
    keys.push_back(a.key);
    // Dropping the leading slash turns the key back into the path relative to the build root.
    EXPECT_EQ(decode(a.compressed, a.size + 1), dist.read(a.key.substr(1))) << a.key;
  }
  // Keys sort bytewise: "/assets" before "/index.html" before "/static". Within "/static/js/", '['
  // (0x5B) sorts before 'e' (0x65).
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/images/empty.png", "/index.html", "/static/js/[id]-0123.js",
                                            "/static/js/entry-4567.js"}));
  // Scripts, and only scripts, carry the SHA-256 that the policy lists (FIPS 180-2 vector for "abc").
  EXPECT_EQ(assets[2].scriptHash, "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
  // The 100000-byte entry script also gets a hash; the indices follow the sorted order above.
  EXPECT_FALSE(assets[3].scriptHash.empty());
  EXPECT_TRUE(assets[0].scriptHash.empty());
  EXPECT_TRUE(assets[1].scriptHash.empty());
}

TEST(Packer, VerificationCatchesEveryKindOfBadStream) {
  const Bytes original = bytes("The entry page of the front end, long enough to compress. " + std::string(200, 'a'));
  const Bytes good = brotliCompress(original);
  ASSERT_FALSE(verifyRoundtrip("/index.html", good, original));

  Bytes flipped = good;
  // XOR with 0x5a always changes the middle byte of the stream.
  flipped[flipped.size() / 2] ^= 0x5a;
  // Dropping the last two bytes leaves a stream that ends early.
  Bytes truncated(good.begin(), good.end() - 2);
  Bytes longerOriginal = original;
  longerOriginal.pop_back();  // the stream now decodes to one byte more than expected
  struct Case {
    const char* name;
    Bytes stream;
    Bytes expected;
  } cases[] = {
      {"flipped byte", flipped, original},
      {"truncated stream", truncated, original},
      {"empty stream", {}, original},
      {"decodes to more bytes", good, longerOriginal},
      {"decodes to other bytes", brotliCompress(bytes("something else")), original},
  };
  // Every case must be rejected, with a message naming the asset key.
  for (const auto& c : cases) {
    auto err = verifyRoundtrip("/index.html", c.stream, c.expected);
    ASSERT_TRUE(err) << c.name;
    EXPECT_NE(err->message.find("corrupt compressed data for asset /index.html"), std::string::npos) << c.name;
  }
}

TEST(Packer, ALinkedFileIsPackedUnderItsOwnPathNotItsTarget) {
  // Builds may link large files (the icon font) in from elsewhere instead of copying them.
  Dist dist, elsewhere("elsewhere");
  dist.put("index.html", "<!DOCTYPE html>");
  elsewhere.put("fonts/Icons.ttf", "glyphs");
  fs::create_directories(dist.root() / "assets/fonts");
  // The link points at an absolute path in the other Dist's directory, outside the build.
  fs::create_symlink(elsewhere.root() / "fonts/Icons.ttf", dist.root() / "assets/fonts/Icons.ttf");

  auto assets = packOk(dist);
  // The font key "/assets/..." sorts before "/index.html", so it is at index 0, and its content is
  // read through the link.
  ASSERT_EQ(assets.size(), 2u);
  EXPECT_EQ(assets[0].key, "/assets/fonts/Icons.ttf");
  EXPECT_EQ(decode(assets[0].compressed, assets[0].size + 1), "glyphs");
}

TEST(Packer, RefusesABuildWithoutEntryPage) {
  Dist dist;
  dist.put("static/js/entry-1.js", "1");
  // The only file is a script, so packing must stop with the missing-entry-page error.
  auto result = packDirectory(dist.root(), {});
  ASSERT_TRUE(std::holds_alternative<PackError>(result));
  EXPECT_NE(std::get<PackError>(result).message.find("has no index.html"), std::string::npos);
}

TEST(Packer, ACachedStreamIsUsedOnlyWhenItStillDecodesToTheCurrentFile) {
  Dist dist;
  dist.put("index.html", "<!DOCTYPE html><p>second build</p>");
  const auto fresh = packOk(dist);
  ASSERT_EQ(fresh.size(), 1u);

  struct Case {
    const char* name;
    PackedAsset cached;
  };
  // The corrupt copy keeps the right size and digest, so only the round-trip check rejects it.
  PackedAsset corrupt = fresh[0];
  corrupt.compressed[corrupt.compressed.size() / 2] ^= 0x33;
  PackedAsset stale = fresh[0];  // same size and recorded digest, but the stream is of an older file
  // "first  build" has two spaces, which makes it as long as "second build", so only the decoded
  // bytes differ from the current file.
  stale.compressed = brotliCompress(bytes("<!DOCTYPE html><p>first  build</p>"));
  for (const auto& c : {Case{"corrupt stream", corrupt}, Case{"stale stream", stale}}) {
    PackCache cache;
    cache.emplace(c.cached.key, c.cached);
    auto assets = packOk(dist, cache);
    ASSERT_EQ(assets.size(), 1u) << c.name;
    // In both cases the packer recompresses, and the result decodes to the current file.
    EXPECT_EQ(decode(assets[0].compressed, assets[0].size + 1), "<!DOCTYPE html><p>second build</p>") << c.name;
  }
}

TEST(Packer, ManifestAndBlobOfOneRunSeedTheNextRun) {
  Dist dist;
  dist.put("index.html", "<!DOCTYPE html>");
  // A name with spaces and quotes checks that the manifest's hex key and the table's string
  // escaping survive the round trip.
  dist.put("static/js/a \"quoted\" name.js", "let a = 1;");
  const auto assets = packOk(dist);
  // The blob path is only written into the assembly stub and is never opened here.
  const auto files = generate(assets, "/tmp/assets.bin");

  PackCache cache = loadCache(files.manifest, files.blob);
  ASSERT_EQ(cache.size(), assets.size());
  for (const auto& a : assets) {
    ASSERT_TRUE(cache.count(a.key)) << a.key;
    EXPECT_EQ(cache.at(a.key).compressed, a.compressed) << a.key;
    EXPECT_EQ(cache.at(a.key).sourceSha256, a.sourceSha256) << a.key;
  }
  // A manifest that points outside the blob is ignored rather than trusted.
  EXPECT_TRUE(loadCache(files.manifest, Bytes(files.blob.begin(), files.blob.begin() + 1)).size() < assets.size());
}
