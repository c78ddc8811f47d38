/*
 * Runs one mail thread fed by three queues under a single mutex: jobs that may produce a message,
 * messages ready to send, and messages refused because the queue was full. send and prepare only
 * enqueue and notify; run takes jobs before messages, one item per pass, records the refused ones
 * as failed, then delivers by SMTP or, when SMTP is off, only logs. Each attempt goes through
 * record into the e-mail log and then to the optional observer. stop refuses new work and joins
 * once the thread has emptied every queue.
 */
#include "server/src/mail/mailer.h"

#include "server/src/core/crypto.h"
#include "server/src/mail/smtp.h"
#include "server/src/store/email_log.h"

namespace tw::server::mail {
namespace {
constexpr std::size_t kMaxQueued = 1000;
}

// worker_ is declared last, so the thread starts only after the mutex, queues and settings exist.
Mailer::Mailer(SmtpSettings settings, db::Database& database, Logger& log, Clock clock, Observer observer)
    : settings_(std::move(settings)),
      database_(database),
      log_(log),
      clock_(std::move(clock)),
      observer_(std::move(observer)),
      worker_([this] { run(); }) {}

Mailer::~Mailer() { stop(); }

void Mailer::send(MailMessage message) {
  std::lock_guard lock(mutex_);
  if (stopping_) {
    log_.line("mail: stopping; dropped " + message.kind + " to " + message.to);
    return;
  }
  // The record of a refused message is written by the mail thread, not here: the caller may
  // hold a database connection, and waiting for a second one could exhaust the pool.
  if (queue_.size() < kMaxQueued) {
    queue_.push_back(std::move(message));
  } else if (dropped_.size() < kMaxQueued) {
    dropped_.push_back(std::move(message));
  }
  // Notifies in both cases so that a refused message is recorded promptly too.
  cv_.notify_one();
}

void Mailer::prepare(Job job) {
  std::lock_guard lock(mutex_);
  if (stopping_) {
    log_.line("mail: stopping; dropped a message still to be prepared");
    return;
  }
  // A refused job is only logged: there is no message yet to record.
  if (jobs_.size() >= kMaxQueued) {
    log_.line("mail: queue full; dropped a message still to be prepared");
    return;
  }
  jobs_.push_back(std::move(job));
  cv_.notify_one();
}

void Mailer::stop() {
  {
    std::lock_guard lock(mutex_);
    // Returns early on a repeated call once the thread has been joined.
    if (stopping_ && !worker_.joinable()) return;
    stopping_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void Mailer::run() {
  while (true) {
    MailMessage message;
    std::deque<MailMessage> dropped;
    Job job;
    {
      std::unique_lock lock(mutex_);
      // Stopping wakes the thread, but it returns only after all three queues are empty, so queued
      // work is still done.
      cv_.wait(lock, [&] { return stopping_ || !jobs_.empty() || !queue_.empty() || !dropped_.empty(); });
      // Taking the whole refused list lets its records be written after the lock is released.
      dropped.swap(dropped_);
      if (jobs_.empty() && queue_.empty() && dropped.empty()) return;
      if (!jobs_.empty()) {
        job = std::move(jobs_.front());
        jobs_.pop_front();
      } else if (!queue_.empty()) {
        message = std::move(queue_.front());
        queue_.pop_front();
      }
    }
    if (job) {
      // A job answering nothing leaves `message` with an empty address, which skips delivery
      // below.
      if (auto prepared = job()) message = std::move(*prepared);
    }
    for (const auto& d : dropped) {
      log_.line("mail: queue full; dropped " + d.kind + " to " + d.to);
      record(d, store::EmailLogRecord{"em_" + randomToken(12), d.userId, d.to, d.kind, "failed", clock_(), std::nullopt,
                                      std::string("mail queue full")});
    }
    if (!message.to.empty()) deliver(message);
  }
}

void Mailer::deliver(const MailMessage& message) {
  store::EmailLogRecord record;
  record.id = "em_" + randomToken(12);
  record.userId = message.userId;
  record.toAddress = message.to;
  record.kind = message.kind;
  if (!settings_.enabled()) {
    record.status = "logged_no_smtp";
    std::string line =
        "mail (no SMTP, logged): to=" + message.to + " kind=" + message.kind + " subject=\"" + message.subject + "\"";
    if (!message.link.empty()) line += " link=" + message.link;
    log_.line(line);
  } else {
    auto sent = smtpSend(settings_, message, clock_());
    if (sent) {
      record.status = "sent";
      record.messageId = *sent;
    } else {
      record.status = "failed";
      record.error = sent.error();
      log_.line("mail: sending " + message.kind + " to " + message.to + " failed: " + sent.error());
    }
  }
  // Stamped after the attempt, so a slow relay shows in the time.
  record.createdAtMs = clock_();
  this->record(message, std::move(record));
}

void Mailer::record(const MailMessage& message, store::EmailLogRecord record) {
  // A failed lease or insert is only logged; the observer still sees the attempt.
  auto lease = database_.acquire();
  if (!lease) {
    log_.line("mail: cannot record the attempt: " + lease.error().message);
  } else if (auto r = store::insertEmailLog(**lease, record); !r) {
    log_.line("mail: cannot record the attempt: " + r.error().message);
  }
  if (observer_) observer_(message, record);
}

}  // namespace tw::server::mail
