/*
 * Looks up packed assets by key with a binary search, decompresses one Brotli stream into a buffer
 * of its recorded size, and collects the non-empty script hashes in entry order.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <string>

namespace tw::shell {

const AssetEntry* AssetTable::find(std::string_view key) const {
  // Binary search, which is correct only because entries are sorted by key; a key without an exact
  // match gives null.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  return it != entries_.end() && it->key == key ? &*it : nullptr;
}

Result<Bytes> AssetTable::read(const AssetEntry& entry) const {
  Bytes out(entry.size);
  std::size_t outSize = out.size();
  auto status = BrotliDecoderDecompress(entry.compressedSize, blob_ + entry.offset, &outSize, out.data());
  // outSize goes in as the capacity and comes back as the bytes written, so a stream that decodes
  // shorter than recorded fails just like a decoder error.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || outSize != entry.size) {
    return Error{"asset " + std::string(entry.key) + " does not decompress"};
  }
  return out;
}

std::vector<std::string_view> AssetTable::scriptHashes() const {
  std::vector<std::string_view> hashes;
  for (const auto& e : entries_) {
    if (!e.scriptHash.empty()) hashes.push_back(e.scriptHash);
  }
  return hashes;
}

}  // namespace tw::shell
