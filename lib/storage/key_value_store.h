#pragma once
// The persistent key-value store as the front end's features use it: text values under the keys
// of storage_keys.h, and JSON values written as text. A value that cannot be read, or does not
// parse, reads as missing, so that every reader falls back to its key's default.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"
#include "lib/platform/storage.h"
#include "lib/protocol/errors.h"

namespace tw {

class KeyValueStore {
 public:
  explicit KeyValueStore(Storage& storage) : storage_(storage) {}

  std::optional<std::string> get(const std::string& key) const { return storage_.storageGet(key); }
  // Fails when the store refuses the value (a full quota, a store that is switched off).
  Result<void> set(const std::string& key, const std::string& value) { return storage_.storageSet(key, value); }
  void remove(const std::string& key) { storage_.storageRemove(key); }

  std::vector<std::string> keys() const { return storage_.storageKeys(); }
  std::vector<std::string> keysStartingWith(std::string_view prefix) const;
  void removeKeys(std::span<const std::string> keys);
  // Answers how many keys were removed.
  std::size_t removeKeysStartingWith(std::string_view prefix);

  // Missing when absent or not JSON. A stored JSON null is a value: the key's owner decides.
  std::optional<protocol::Json> getJson(const std::string& key) const;
  Result<void> setJson(const std::string& key, const protocol::Json& value);

 private:
  Storage& storage_;
};

}  // namespace tw
