/*
 * Tests the SMTP client and the Mailer against FakeSmtp, an in-process server on a loopback port
 * that answers one connection on its own thread. Each test builds a FakeSmtp, puts its port in
 * SmtpSettings, sends through smtpSend or a Mailer, and then calls transcript(), which joins the
 * thread so the recorded lines are complete before they are read. The Mailer test also opens a
 * migrated SQLite store and reads back the email_log row its callback reports, once for a delivery
 * and once for a refused recipient.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "server/src/core/unique_fd.h"
#include "server/src/mail/mailer.h"
#include "server/src/mail/smtp.h"
#include "server/src/store/migrations.h"
#include "server/tests/support/test_server.h"

namespace tw::server::mail {
namespace {

// A minimal SMTP server for one conversation: records what the client sends and answers
// each command with the scripted reply.
class FakeSmtp {
 public:
  // addr's zeroed sin_port binds port 0, so the kernel picks a free port, which getsockname reads
  // back; listening before the thread starts lets a client that connects right after construction
  // be queued.
  explicit FakeSmtp(bool refuseRecipient = false) : refuseRecipient_(refuseRecipient) {
    listener_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_.get(), 1);
    socklen_t len = sizeof addr;
    getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  // Joining keeps the thread from outliving the members it uses; since run returns only after QUIT
  // or the client closing, destruction waits until one conversation has connected and ended.
  ~FakeSmtp() {
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  // Joining first means the conversation is over and the thread no longer writes transcript_ when
  // it is copied.
  std::string transcript() {
    if (thread_.joinable()) thread_.join();
    return transcript_;
  }

 private:
  // Serves a single connection: it reads into buffer until a CRLF appears, records each line
  // without its CRLF, and picks a reply by how the line starts; lines between DATA and a lone "."
  // are recorded but not answered.
  void run() {
    UniqueFd conn(accept(listener_.get(), nullptr, nullptr));
    auto say = [&](const std::string& s) { send(conn.get(), s.data(), s.size(), MSG_NOSIGNAL); };
    say("220 fake ESMTP\r\n");
    std::string buffer;
    bool inData = false;
    char chunk[4096];
    while (true) {
      auto eol = buffer.find("\r\n");
      if (eol == std::string::npos) {
        ssize_t n = recv(conn.get(), chunk, sizeof chunk, 0);
        // The client closed or recv failed: the conversation ends without a QUIT.
        if (n <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      std::string line = buffer.substr(0, eol);
      buffer.erase(0, eol + 2);
      transcript_ += line + "\n";
      if (inData) {
        // Only a line of exactly "." ends the message; a stuffed line such as "..hidden line" does
        // not match and stays in the transcript as sent.
        if (line == ".") {
          inData = false;
          say("250 queued\r\n");
        }
        continue;
      }
      // rfind(prefix, 0) == 0 tests that the line starts with the prefix; "250-" continues a
      // multi-line reply and "250 " ends it.
      if (line.rfind("EHLO", 0) == 0) {
        say("250-fake\r\n250 8BITMIME\r\n");
      } else if (line.rfind("RCPT", 0) == 0 && refuseRecipient_) {
        say("550 no such user\r\n");
      } else if (line == "DATA") {
        inData = true;
        say("354 go ahead\r\n");
      } else if (line == "QUIT") {
        say("221 bye\r\n");
        return;
      } else {
        say("250 ok\r\n");
      }
    }
  }

  bool refuseRecipient_;
  UniqueFd listener_;
  int port_ = 0;
  std::thread thread_;
  std::string transcript_;
};

// The body line that begins with "." exercises dot-stuffing, and kind is the value the Mailer test
// expects in email_log.
MailMessage sample() {
  MailMessage m;
  m.to = "user@example.com";
  m.kind = "password_reset";
  m.subject = "Reset";
  m.text = "Hello\n.hidden line\nhttp://x/reset-password?token=abc\n";
  return m;
}

TEST(Smtp, DeliversWithDotStuffingAndAMessageId) {
  FakeSmtp fake;
  SmtpSettings settings{"127.0.0.1", fake.port(), "", "", "Tallywise <no-reply@tally.test>"};
  auto sent = smtpSend(settings, sample(), 0);
  ASSERT_TRUE(sent) << sent.error();
  std::string t = fake.transcript();
  EXPECT_NE(t.find("MAIL FROM:<no-reply@tally.test>"), std::string::npos) << t;
  EXPECT_NE(t.find("RCPT TO:<user@example.com>"), std::string::npos);
  // A body line beginning with "." must go out with a second dot so the server does not take it
  // for the end of the data.
  EXPECT_NE(t.find("\n..hidden line\n"), std::string::npos);
  // *sent is the message ID smtpSend returns; the header sent inside DATA must carry the same
  // value.
  EXPECT_NE(t.find("Message-ID: " + *sent), std::string::npos);
}

TEST(Smtp, ReportsARefusalAndRefusesHeaderInjection) {
  FakeSmtp fake(/*refuse_recipient=*/true);
  SmtpSettings settings{"127.0.0.1", fake.port(), "", "", "a@b.c"};
  auto sent = smtpSend(settings, sample(), 0);
  ASSERT_FALSE(sent);
  // The 550 answer to RCPT must fail the send and appear in its error text.
  EXPECT_NE(sent.error().find("550"), std::string::npos) << sent.error();
  (void)fake.transcript();

  MailMessage evil = sample();
  evil.subject = "x\r\nBcc: everyone@example.com";
  // A subject carrying CRLF and an extra header line must not lead to a successful send.
  EXPECT_FALSE(smtpSend(SmtpSettings{"127.0.0.1", 1, "", "", "a@b.c"}, evil, 0));
}

// Every attempt lands in the e-mail log with its outcome: what the operator console reads.
TEST(Mailer, RecordsSentAndFailedAttempts) {
  testing::TestStorage storage(testing::StoreKind::Sqlite);
  auto database = storage.open();
  ASSERT_TRUE(store::migrate(*database));
  Logger quiet(true);
  // One pass delivers and one meets a refused recipient; each builds its own FakeSmtp because one
  // serves only one conversation.
  for (bool refuse : {false, true}) {
    FakeSmtp fake(refuse);
    std::mutex m;
    std::condition_variable cv;
    std::optional<store::EmailLogRecord> seen;
    // The test waits for the callback after send returns, so it may run on another thread; m and
    // cv hand the record over, and the 10-second limit makes a missing callback fail instead of
    // hang.
    Mailer mailer(
        SmtpSettings{"127.0.0.1", fake.port(), "", "", "a@b.c"}, *database, quiet, [] { return 42; },
        [&](const MailMessage&, const store::EmailLogRecord& r) {
          std::lock_guard lock(m);
          seen = r;
          cv.notify_all();
        });
    EXPECT_TRUE(mailer.delivers());
    mailer.send(sample());
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return seen.has_value(); }));
    auto lease = database->acquire();
    // The id the callback reported selects exactly one row, so the check reads this attempt and
    // not the other pass's.
    auto rows = (*lease)->exec("SELECT status, message_id, error, kind FROM email_log WHERE id = $1", {seen->id});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->rows.size(), 1u);
    const auto& row = rows->rows[0];
    EXPECT_EQ(row.text("kind"), "password_reset");
    if (refuse) {
      EXPECT_EQ(row.text("status"), "failed");
      EXPECT_NE(row.text("error").find("550"), std::string::npos);
    } else {
      EXPECT_EQ(row.text("status"), "sent");
      EXPECT_FALSE(row.text("message_id").empty());
      EXPECT_TRUE(row.isNull("error"));
    }
  }
}

}  // namespace
}  // namespace tw::server::mail
