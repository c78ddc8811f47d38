// Test-only: an asset table built in memory from (key, content) pairs, compressed like the packer.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/asset_table.h"

namespace tw::shell::testing {

class TestAssets {
 public:
  // `files` need not be sorted. Keys ending in ".js" get a script hash derived from the key.
  TestAssets(std::initializer_list<std::pair<std::string, std::string>> files);
  [[nodiscard]] AssetTable table() const { return AssetTable(entries_, blob_.data()); }
  // Damages the stored stream of `key` so that it no longer decodes to its content.
  void corrupt(std::string_view key);

 private:
  std::vector<std::unique_ptr<std::string>> strings_;  // stable storage for the entries' views
  std::vector<AssetEntry> entries_;
  Bytes blob_;
};

}  // namespace tw::shell::testing
