#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <string>

namespace tw::shell {

const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  return it != entries_.end() && it->key == key ? &*it : nullptr;
}

Result<Bytes> AssetTable::read(const AssetEntry& entry) const {
  Bytes out(entry.size);
  std::size_t out_size = out.size();
  auto status = BrotliDecoderDecompress(entry.compressed_size, blob_ + entry.offset, &out_size, out.data());
  if (status != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.size) {
    return Error{"asset " + std::string(entry.key) + " does not decompress"};
  }
  return out;
}

std::vector<std::string_view> AssetTable::script_hashes() const {
  std::vector<std::string_view> hashes;
  for (const auto& e : entries_) {
    if (!e.script_hash.empty()) hashes.push_back(e.script_hash);
  }
  return hashes;
}

}  // namespace tw::shell
