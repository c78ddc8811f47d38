#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tw::server {

// Whole lines to stderr (or another descriptor), written by a thread of its own: a request only
// appends its line to a buffer, and the writer sends everything gathered in one write() while
// requests go on, then rests a moment so that the next lines gather too (waking it for every
// line of a busy server cost a context switch per request). When the descriptor cannot keep up, lines beyond a bound
// are dropped and counted rather than stalling requests or growing memory.
class Logger {
 public:
  explicit Logger(bool quiet = false, int fd = 2);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void line(std::string_view text);
  // Returns once every line given so far has been written.
  void flush();

 private:
  void writerLoop();

  bool quiet_;
  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::string pending_;
  std::size_t dropped_ = 0;
  bool writing_ = false;
  bool waiting_ = false;  // the writer waits for a first line
  bool stop_ = false;
  std::thread writer_;
};

}  // namespace tw::server
