#pragma once
// The page's location: the route path (with query); it survives a reload.
#include <string>

#include "lib/core/signal.h"

namespace tw {

class History {
 public:
  virtual ~History() = default;
  virtual std::string locationPath() const = 0;
  virtual void pushLocation(const std::string& path) = 0;
  virtual void replaceLocation(const std::string& path) = 0;
  virtual void historyBack() = 0;                     // as the browser's back button; arrives as locationPopped
  virtual Signal<std::string>& locationPopped() = 0;  // the user went back or forward
};

}  // namespace tw
