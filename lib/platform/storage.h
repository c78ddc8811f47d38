#pragma once
// The persistent key-value store (the web view's local storage).
#include <optional>
#include <string>
#include <vector>

#include "lib/core/result.h"

namespace tw {

class Storage {
 public:
  virtual ~Storage() = default;
  virtual std::optional<std::string> storageGet(const std::string& key) = 0;
  virtual Result<void> storageSet(const std::string& key, const std::string& value) = 0;
  virtual void storageRemove(const std::string& key) = 0;
  virtual std::vector<std::string> storageKeys() = 0;
};

}  // namespace tw
