#pragma once
#include <optional>
#include <string>

namespace tw::server::mail {

struct SmtpSettings {
  std::string host;  // empty: no SMTP, messages go to the log
  int port = 587;    // 465 speaks TLS from the start; others upgrade with STARTTLS when offered
  std::string user;
  std::string password;
  std::string from = "Tallywise <no-reply@localhost>";
  bool enabled() const { return !host.empty(); }
};

struct MailMessage {
  std::optional<std::string> userId;
  std::string to;
  std::string kind;  // "verify_email", "password_reset", "password_changed"
  std::string subject;
  std::string text;
  std::string link;  // the action link in the text, if any; logged when there is no SMTP
};

// The message as RFC 5322 text with CRLF line ends and dot-stuffing applied, ready for DATA.
std::string renderForSmtp(const SmtpSettings& settings, const MailMessage& message, const std::string& messageId,
                          long long nowMs);

}  // namespace tw::server::mail
