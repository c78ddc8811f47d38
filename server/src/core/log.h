#pragma once
#include <mutex>
#include <string_view>

namespace tw::server {

// Writes whole lines to stderr; one lock keeps lines from different threads from interleaving.
class Logger {
 public:
  explicit Logger(bool quiet = false) : quiet_(quiet) {}
  void line(std::string_view text);

 private:
  std::mutex mutex_;
  bool quiet_;
};

}  // namespace tw::server
