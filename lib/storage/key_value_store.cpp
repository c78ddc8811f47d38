/*
 * Wraps a Storage with prefix queries, bulk removal and JSON values that are kept as text.
 */
#include "lib/storage/key_value_store.h"

#include "lib/protocol/json.h"

namespace tw {

std::vector<std::string> KeyValueStore::keysStartingWith(std::string_view prefix) const {
  std::vector<std::string> out;
  for (auto& key : storage_.storageKeys()) {
    if (key.starts_with(prefix)) out.push_back(std::move(key));
  }
  return out;
}

void KeyValueStore::removeKeys(std::span<const std::string> keys) {
  for (const auto& key : keys) storage_.storageRemove(key);
}

std::size_t KeyValueStore::removeKeysStartingWith(std::string_view prefix) {
  // All matching keys are collected before any removal, so storage is never changed while its keys
  // are being listed.
  const auto doomed = keysStartingWith(prefix);
  removeKeys(doomed);
  return doomed.size();
}

std::optional<protocol::Json> KeyValueStore::getJson(const std::string& key) const {
  const auto text = get(key);
  if (!text) return std::nullopt;
  // With exceptions off, text that fails to parse, an empty value included, comes back discarded
  // and reads as missing.
  auto json = protocol::Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

Result<void> KeyValueStore::setJson(const std::string& key, const protocol::Json& value) {
  return set(key, protocol::dumpJson(value));
}

}  // namespace tw
