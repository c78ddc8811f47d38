/*
 * Builds an asset table in memory for tests: the pairs are sorted by key, each content is
 * Brotli-compressed into one shared blob, and an entry records the key, offset, compressed and
 * original sizes, plus a script hash for ".js" keys. Entry keys and hashes are views into strings
 * the object owns, and corrupt flips the stored bytes of a key so its stream no longer decodes.
 */
#include "shell/tests/test_assets.h"

#include <brotli/encode.h>

#include <algorithm>

namespace tw::shell::testing {

TestAssets::TestAssets(std::initializer_list<std::pair<std::string, std::string>> list) {
  std::vector<std::pair<std::string, std::string>> files(list);
  // Pairs sort by key first, so the entries come out in key order.
  std::sort(files.begin(), files.end());
  // Each string lives in its own heap allocation, so the returned views stay valid when strings_
  // grows.
  auto keep = [this](std::string s) -> std::string_view {
    strings_.push_back(std::make_unique<std::string>(std::move(s)));
    return *strings_.back();
  };
  for (auto& [key, content] : files) {
    // Sized to Brotli's worst case plus slack; `size` goes in as the capacity and comes back as
    // the bytes written.
    Bytes out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                          reinterpret_cast<const std::uint8_t*>(content.data()), &size, out.data());
    // The offset is the blob's size before the append, so each entry points at its own stream.
    AssetEntry entry{keep(key), blob_.size(), size, content.size(),
                     key.ends_with(".js") ? keep("hash-of-" + key) : std::string_view()};
    blob_.insert(blob_.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
    entries_.push_back(entry);
  }
}

void TestAssets::corrupt(std::string_view key) {
  for (const auto& e : entries_) {
    if (e.key != key) continue;
    // XOR with 0xA5 changes every byte of the stream.
    for (std::size_t i = 0; i < e.compressedSize; ++i) blob_[e.offset + i] ^= 0xA5;
  }
}

}  // namespace tw::shell::testing
