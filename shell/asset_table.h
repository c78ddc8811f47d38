// The front end compiled into the executable: Brotli streams keyed by their path below the
// application origin (with a leading slash), packed at build time by tools/asset_packer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lib/core/result.h"

namespace tw::shell {

struct AssetEntry {
  std::string_view key;
  std::size_t offset;  // into the table's blob
  std::size_t compressedSize;
  std::size_t size;             // once decompressed
  std::string_view scriptHash;  // base64 SHA-256 of a script's bytes; empty for other assets
};

using Bytes = std::vector<std::uint8_t>;

class AssetTable {
 public:
  // `entries` must be sorted by key; the packer emits them that way.
  AssetTable(std::span<const AssetEntry> entries, const std::uint8_t* blob) : entries_(entries), blob_(blob) {}

  [[nodiscard]] const AssetEntry* find(std::string_view key) const;
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }
  [[nodiscard]] Result<Bytes> read(const AssetEntry& entry) const;
  [[nodiscard]] std::span<const AssetEntry> entries() const { return entries_; }
  [[nodiscard]] std::vector<std::string_view> scriptHashes() const;

 private:
  std::span<const AssetEntry> entries_;
  const std::uint8_t* blob_;
};

// Defined in the source that the packer generates from the front-end build.
AssetTable embeddedAssetTable();

}  // namespace tw::shell
