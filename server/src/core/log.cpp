#include "server/src/core/log.h"

#include <unistd.h>

#include <string>

namespace tw::server {

void Logger::line(std::string_view text) {
  if (quiet_) return;
  std::string out(text);
  out += '\n';
  std::lock_guard lock(mutex_);
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace tw::server
