#pragma once
#include <string>

#include "lib/core/result.h"
#include "server/src/mail/message.h"

namespace tw::server::mail {

// Delivers one message over SMTP; answers the Message-ID on success, the reason otherwise.
Result<std::string, std::string> smtpSend(const SmtpSettings& settings, const MailMessage& message, long long nowMs);

}  // namespace tw::server::mail
