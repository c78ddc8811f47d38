#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "server/src/core/clock.h"
#include "server/src/core/log.h"
#include "server/src/mail/message.h"
#include "server/src/store/db.h"
#include "server/src/store/email_log.h"

namespace tw::server::mail {

// Sends mail on its own thread so that a slow relay never shows in a request's answer time
// (which would also tell a known address from an unknown one). Every attempt is recorded in
// the e-mail log of its user.
class Mailer {
 public:
  using Observer = std::function<void(const MailMessage&, const store::EmailLogRecord&)>;

  Mailer(SmtpSettings settings, db::Database& database, Logger& log, Clock clock, Observer observer = {});
  ~Mailer();
  Mailer(const Mailer&) = delete;
  Mailer& operator=(const Mailer&) = delete;

  void send(MailMessage message);
  // Work that decides whether there is a message at all (a database lookup, a token to store),
  // run on the mail thread so that the request that asked for it answers before, and in the same
  // time whatever the outcome. The job must not use anything that may end before the mailer.
  using Job = std::function<std::optional<MailMessage>()>;
  void prepare(Job job);
  // True when messages leave the machine (SMTP is configured), not just the log.
  bool delivers() const { return settings_.enabled(); }
  // Sends what is queued, then stops the thread.
  void stop();

 private:
  void run();
  void deliver(const MailMessage& message);
  void record(const MailMessage& message, store::EmailLogRecord record);

  SmtpSettings settings_;
  db::Database& database_;
  Logger& log_;
  Clock clock_;
  Observer observer_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::deque<MailMessage> queue_;
  std::deque<MailMessage> dropped_;  // refused while the queue was full; recorded as failed
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tw::server::mail
