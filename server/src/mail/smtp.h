#pragma once
#include <string>

#include "lib/core/result.h"
#include "mail/message.h"

namespace tw::mail {

// Delivers one message over SMTP; answers the Message-ID on success, the reason otherwise.
Result<std::string, std::string> smtp_send(const SmtpSettings& settings, const MailMessage& message,
                                           long long now_ms);

}  // namespace tw::mail
