/*
 * Buffers error and warning records as size-limited client log entries and uploads them in batches
 * through the injected Upload function. enqueue appends an entry and arms a single timer. That
 * timer, or a direct call to flush, sends the oldest batch; when the upload settles, another timer
 * is armed if entries remain. The Lifetime guard keeps timer and settle callbacks from touching
 * the queue once it is destroyed.
 */
#include "lib/logging/client_log_queue.h"

#include <cmath>

#include "lib/core/utf8.h"

namespace tw {

ClientLogQueue::ClientLogQueue(Scheduler& scheduler, std::string appVersion, Upload upload)
    : scheduler_(scheduler),
      appVersion_(truncateUtf8(appVersion, protocol::kMaxLogAppVersionChars)),
      upload_(std::move(upload)) {}

ClientLogQueue::~ClientLogQueue() {
  // The lifetime is ended first, so that a pending timer or upload callback does not run on a
  // destroyed queue.
  lifetime_.end();
  if (timer_) scheduler_.clearTimeout(*timer_);
}

void ClientLogQueue::record(const LogRecord& record) {
  if (record.level != LogLevel::Error && record.level != LogLevel::Warn) return;
  enqueue(record.level == LogLevel::Error ? "error" : "warn", record.scope, record.message, record.detail);
}

void ClientLogQueue::enqueue(std::string level, const std::string& scope, const std::string& message,
                             const std::optional<std::string>& stack) {
  protocol::ClientLogEntry entry;
  entry.level = std::move(level);
  entry.scope = truncateUtf8(scope, protocol::kMaxLogScopeChars);
  entry.message = truncateUtf8(message, protocol::kMaxLogMessageChars);
  if (stack) entry.stack = truncateUtf8(*stack, protocol::kMaxLogStackChars);
  entry.ts = static_cast<std::int64_t>(std::floor(scheduler_.nowMs()));
  entry.platform = "web";
  if (!appVersion_.empty()) entry.appVersion = appVersion_;
  queue_.push_back(std::move(entry));
  while (queue_.size() > kMaxQueuedClientLogs) queue_.pop_front();
  scheduleFlush();
}

void ClientLogQueue::scheduleFlush() {
  // An armed timer is not restarted, so the delay counts from the first entry since the last
  // flush.
  if (timer_) return;
  timer_ = scheduler_.setTimeout(kClientLogFlushDelayMs, lifetime_.guard([this] {
    timer_.reset();
    flush();
  }));
}

void ClientLogQueue::flush() {
  if (uploading_ || queue_.empty() || !upload_) return;
  // A direct flush cancels the armed timer, which would otherwise fire against an upload already
  // in flight.
  if (timer_) {
    scheduler_.clearTimeout(*timer_);
    timer_.reset();
  }
  protocol::ClientLogsRequest batch;
  const std::size_t count = std::min(queue_.size(), kClientLogBatchSize);
  batch.entries.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.begin() + count));
  queue_.erase(queue_.begin(), queue_.begin() + count);
  uploading_ = true;
  inFlight_.emplace(upload_(std::move(batch)));
  inFlight_->onSettled(lifetime_.guard([this](const Task<void>&) {
    // The next batch waits for a fresh delay rather than going at once.
    uploading_ = false;
    if (!queue_.empty()) scheduleFlush();
  }));
}

}  // namespace tw
