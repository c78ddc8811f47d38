#pragma once
// Sends logged errors and warnings to the server in small batches, so that failures in the field
// reach the operators: at most 40 entries wait (the oldest give way), 20 go per upload, 2.5 s
// after the first of them was logged, one upload at a time. A failed upload loses its batch:
// logging must never grow without bound or retry against a server that is down.
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "lib/core/lifetime.h"
#include "lib/core/task.h"
#include "lib/platform/environment.h"
#include "lib/platform/scheduler.h"
#include "lib/protocol/client_logs.h"

namespace tw {

inline constexpr std::size_t kMaxQueuedClientLogs = 40;
inline constexpr std::size_t kClientLogBatchSize = 20;
inline constexpr double kClientLogFlushDelayMs = 2500;

class ClientLogQueue final : public LogSink {
 public:
  // Sends one batch; its outcome is not examined, and it must not log (that would feed itself).
  using Upload = std::function<Task<void>(protocol::ClientLogsRequest)>;

  ClientLogQueue(Scheduler& scheduler, std::string appVersion, Upload upload);
  ~ClientLogQueue() override;
  ClientLogQueue(const ClientLogQueue&) = delete;
  ClientLogQueue& operator=(const ClientLogQueue&) = delete;

  void record(const LogRecord& record) override;
  void enqueue(std::string level, const std::string& scope, const std::string& message,
               const std::optional<std::string>& stack);
  // Sends the next batch now, unless one is on its way or nothing waits.
  void flush();

  const std::deque<protocol::ClientLogEntry>& queued() const { return queue_; }
  bool uploading() const { return uploading_; }

 private:
  void scheduleFlush();

  Scheduler& scheduler_;
  std::string appVersion_;
  Upload upload_;
  std::deque<protocol::ClientLogEntry> queue_;
  std::optional<TimerId> timer_;
  bool uploading_ = false;
  std::optional<Task<void>> inFlight_;
  Lifetime lifetime_;
};

}  // namespace tw
