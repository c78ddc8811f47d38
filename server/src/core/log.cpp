/*
 * Logger with one writer thread. line() appends under the mutex and wakes the writer only when it
 * waits on an empty buffer. The writer swaps the whole buffer out, writes it with the lock
 * released, then rests. flush() waits until the buffer is empty and no write runs, and the
 * destructor sets stop_ and joins.
 */
#include "server/src/core/log.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace tw::server {
namespace {

constexpr std::size_t kMaxPending = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds kGather{2};

void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    // A write cut by a signal is retried; any other error or a zero-byte write drops the rest of
    // the batch.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

Logger::Logger(bool quiet, int fd) : quiet_(quiet), fd_(fd) {
  if (!quiet_) writer_ = std::thread([this] { writerLoop(); });
}

Logger::~Logger() {
  if (quiet_) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

void Logger::line(std::string_view text) {
  if (quiet_) return;
  bool wake;
  {
    std::lock_guard lock(mutex_);
    // The bound counts the newline; a line that does not fit is dropped whole and counted into the
    // next batch's notice.
    if (pending_.size() + text.size() + 1 > kMaxPending) {
      ++dropped_;
      return;
    }
    wake = pending_.empty() && waiting_;
    pending_.append(text);
    pending_ += '\n';
  }
  // While the writer is busy or resting, lines pile up and leave together; only the first line
  // after it went to wait wakes it.
  if (wake) wake_.notify_one();
}

void Logger::flush() {
  if (quiet_) return;
  std::unique_lock lock(mutex_);
  written_.wait(lock, [&] { return pending_.empty() && !writing_; });
}

void Logger::writerLoop() {
  std::string batch;
  std::unique_lock lock(mutex_);
  while (true) {
    waiting_ = true;
    wake_.wait(lock, [&] { return !pending_.empty() || stop_; });
    waiting_ = false;
    if (pending_.empty() && stop_) return;
    batch.clear();
    batch.swap(pending_);
    if (dropped_ > 0) {
      batch += "log: " + std::to_string(dropped_) + " lines dropped, the log could not keep up\n";
      dropped_ = 0;
    }
    writing_ = true;
    lock.unlock();
    writeAll(fd_, batch);
    lock.lock();
    writing_ = false;
    if (pending_.empty()) written_.notify_all();
    // Rests up to 2 ms so lines gather; a stop cuts the rest short, and the loop still writes
    // whatever remains before returning.
    wake_.wait_for(lock, kGather, [&] { return stop_; });
  }
}

}  // namespace tw::server
