/*
 * Delivers one message to an SMTP server. smtpSend checks the header values and derives a
 * Message-ID, then drives a Session through these steps: connect, optional TLS, greeting, EHLO,
 * STARTTLS, AUTH PLAIN, MAIL FROM, RCPT TO and DATA. It stops at the first step that fails and
 * returns that step's reason. Session owns the socket, the TLS objects and a read buffer; once
 * startTls succeeds, every later read and write goes through TLS instead of the raw socket.
 * renderForSmtp builds the DATA payload, and smtpSend appends the terminating dot line to it. Each
 * reply is read only after its command has been written.
 */
#include "server/src/mail/smtp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "lib/core/base64.h"
#include "lib/core/c_handle.h"
#include "server/src/core/crypto.h"
#include "server/src/core/unique_fd.h"

namespace tw::server::mail {
namespace {

using SslContext = CHandle<SSL_CTX, SSL_CTX_free>;
using Ssl = CHandle<SSL, SSL_free>;
using AddressList = CHandle<addrinfo, freeaddrinfo>;

// Returns the bare address inside the angle brackets, as MAIL FROM needs it: "Tallywise
// <no-reply@localhost>" gives "no-reply@localhost". A string without both brackets comes back
// whole.
std::string addressOf(const std::string& from) {
  auto lt = from.find('<');
  auto gt = from.find('>', lt == std::string::npos ? 0 : lt);
  if (lt != std::string::npos && gt != std::string::npos) return from.substr(lt + 1, gt - lt - 1);
  return from;
}

// A CR or LF inside a header value would end that header line and start another one in the
// rendered message.
bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// One SMTP conversation over a socket that may be upgraded to TLS.
class Session {
 public:
  // Tries each resolved address in turn and keeps the first socket that connects. The 20-second
  // receive and send timeouts make a silent server fail a read or write instead of blocking
  // forever.
  Result<void, std::string> connect(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
      return Unexpected("cannot resolve " + host);
    }
    // Owns the list from here, so every return below frees it.
    AddressList list(found);
    for (addrinfo* a = found; a; a = a->ai_next) {
      UniqueFd fd(socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
      if (!fd.valid()) continue;
      timeval tv{20, 0};
      setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0) {
        fd_ = std::move(fd);
        // IPv4 loopback is the whole 127.x.x.x block, tested as a top byte of 127 in host order;
        // IPv6 loopback is ::1. This flag is what lets smtpSend authenticate without TLS.
        loopback_ =
            (a->ai_family == AF_INET &&
             (ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr) >> 24) == 127) ||
            (a->ai_family == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr));
        return Ok{};
      }
    }
    return Unexpected("cannot connect to " + host + ":" + std::to_string(port));
  }

  // Runs the TLS client handshake on the socket that is already connected. It requires TLS 1.2 or
  // later, checks the certificate against the default CA paths, sends the name as SNI and requires
  // it to match the certificate. On failure ssl_ is dropped and tls_ stays false.
  Result<void, std::string> startTls(const std::string& host) {
    ctx_.reset(SSL_CTX_new(TLS_client_method()));
    if (!ctx_) return Unexpected(std::string("TLS setup failed"));
    SSL_CTX_set_min_proto_version(ctx_.get(), TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(ctx_.get());
    SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_PEER, nullptr);
    ssl_.reset(SSL_new(ctx_.get()));
    if (!ssl_) return Unexpected(std::string("TLS setup failed"));
    SSL_set_tlsext_host_name(ssl_.get(), host.c_str());
    SSL_set1_host(ssl_.get(), host.c_str());
    SSL_set_fd(ssl_.get(), fd_.get());
    if (SSL_connect(ssl_.get()) != 1) {
      char buf[256];
      ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
      ssl_.reset();
      return Unexpected(std::string("TLS handshake failed: ") + buf);
    }
    tls_ = true;
    return Ok{};
  }

  bool tls() const { return tls_; }
  bool loopback() const { return loopback_; }

  // send and SSL_write may accept only part of the data, so the loop resumes where the last call
  // stopped. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
  Result<void, std::string> write(std::string_view data) {
    while (!data.empty()) {
      long n = tls_ ? SSL_write(ssl_.get(), data.data(), static_cast<int>(data.size()))
                    : ::send(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return Unexpected(std::string("connection lost while writing"));
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return Ok{};
  }

  // One reply: its code and the text of its last line.
  Result<std::pair<int, std::string>, std::string> reply() {
    // Reads lines until the last line of a multi-line reply. For example, "250-host",
    // "250-STARTTLS", "250 OK" ends at the third line, whose fourth character is a space. It
    // yields code 250 and the text "host\nSTARTTLS\nOK\n": the text of every line, which is what
    // smtpSend searches for STARTTLS.
    std::string caps;
    while (true) {
      auto line = readLine();
      if (!line) return Unexpected(line.error());
      const std::string& l = *line;
      if (l.size() < 3) return Unexpected("malformed SMTP reply: " + l);
      caps += l.size() > 4 ? l.substr(4) : "";
      caps += '\n';
      // A bare three-character line also ends the reply; the code is atoi of the first three
      // characters.
      if (l.size() == 3 || l[3] == ' ') return std::make_pair(std::atoi(l.substr(0, 3).c_str()), caps);
    }
  }

  // Writes one command line and reads its reply; either expected code passes. The error names only
  // the text before the first space, so a refused AUTH never repeats the encoded credentials.
  Result<std::string, std::string> command(const std::string& line, int expectA, int expectB = 0) {
    if (auto w = write(line + "\r\n"); !w) return Unexpected(w.error());
    auto r = reply();
    if (!r) return Unexpected(r.error());
    if (r->first != expectA && r->first != expectB) {
      std::string verb = line.substr(0, line.find(' '));
      if (verb.rfind("AUTH", 0) == 0) verb = "AUTH";
      return Unexpected(verb + " refused: " + std::to_string(r->first) + " " + r->second);
    }
    return r->second;
  }

 private:
  // Returns one CRLF-terminated line without its CRLF; bytes received past it stay in buffer_ for
  // the next call. More than 64 KiB without a line end fails rather than growing the buffer.
  Result<std::string, std::string> readLine() {
    while (true) {
      auto eol = buffer_.find("\r\n");
      if (eol != std::string::npos) {
        std::string line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 2);
        return line;
      }
      if (buffer_.size() > 64 * 1024) return Unexpected(std::string("SMTP reply too long"));
      char chunk[4096];
      long n = tls_ ? SSL_read(ssl_.get(), chunk, sizeof chunk) : ::recv(fd_.get(), chunk, sizeof chunk, 0);
      if (n <= 0) return Unexpected(std::string("connection lost while reading"));
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  UniqueFd fd_;
  SslContext ctx_;
  Ssl ssl_;
  bool tls_ = false;
  bool loopback_ = false;
  std::string buffer_;
};

}  // namespace

// The date is nowMs truncated to whole seconds, formatted in UTC with a fixed +0000 offset.
std::string renderForSmtp(const SmtpSettings& settings, const MailMessage& message, const std::string& messageId,
                          long long nowMs) {
  char date[64];
  std::time_t t = static_cast<std::time_t>(nowMs / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  std::string out;
  out += "From: " + settings.from + "\r\n";
  out += "To: <" + message.to + ">\r\n";
  out += "Subject: " + message.subject + "\r\n";
  out += std::string("Date: ") + date + "\r\n";
  out += "Message-ID: " + messageId + "\r\n";
  out += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
  // Each body line, whether it ends in LF or CRLF, is written with CRLF, and a last line without
  // LF gets one too. The body therefore ends in CRLF, so the ".\r\n" that smtpSend appends starts
  // a line of its own. Empty text gives an empty body.
  std::string_view body = message.text;
  while (!body.empty()) {
    auto eol = body.find('\n');
    std::string_view line = body.substr(0, eol);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Dot-stuffing: ".end" goes out as "..end", so no body line can be read as the lone dot that
    // ends DATA.
    if (!line.empty() && line.front() == '.') out += '.';
    out += line;
    out += "\r\n";
    if (eol == std::string_view::npos) break;
    body.remove_prefix(eol + 1);
  }
  return out;
}

Result<std::string, std::string> smtpSend(const SmtpSettings& settings, const MailMessage& message, long long nowMs) {
  // Checked before connecting, so a value that would break the header layout costs no network
  // traffic.
  if (hasLineBreak(message.to) || hasLineBreak(message.subject) || hasLineBreak(settings.from)) {
    return Unexpected(std::string("refusing a header with a line break"));
  }
  // The Message-ID domain and the EHLO name are the part of the From address after '@':
  // "no-reply@localhost" gives "localhost". An address without '@' is used whole, and an empty one
  // falls back to "localhost".
  std::string domain = addressOf(settings.from);
  domain = domain.substr(domain.find('@') == std::string::npos ? 0 : domain.find('@') + 1);
  if (domain.empty()) domain = "localhost";
  std::string messageId = "<" + randomToken(18) + "@" + domain + ">";

  Session s;
  if (auto c = s.connect(settings.host, settings.port); !c) return Unexpected(c.error());
  // On port 465 the TLS handshake comes before the server says anything, so it runs before the
  // greeting is read.
  if (settings.port == 465) {
    if (auto t = s.startTls(settings.host); !t) return Unexpected(t.error());
  }
  auto greeting = s.reply();
  if (!greeting) return Unexpected(greeting.error());
  if (greeting->first != 220) return Unexpected("SMTP greeting refused: " + greeting->second);
  auto caps = s.command("EHLO " + domain, 250);
  if (!caps) return Unexpected(caps.error());
  // Any reply text containing STARTTLS counts as the offer. After the upgrade the server is
  // greeted again with EHLO over TLS.
  if (!s.tls() && caps->find("STARTTLS") != std::string::npos) {
    if (auto r = s.command("STARTTLS", 220); !r) return Unexpected(r.error());
    if (auto t = s.startTls(settings.host); !t) return Unexpected(t.error());
    caps = s.command("EHLO " + domain, 250);
    if (!caps) return Unexpected(caps.error());
  }
  if (!settings.user.empty()) {
    // A password never crosses the network in clear text; loopback relays are the exception.
    if (!s.tls() && !s.loopback())
      return Unexpected(std::string("the SMTP server offers no TLS; not sending the password"));
    // AUTH PLAIN credentials are an empty authorization identity, a NUL, the user, a NUL and the
    // password, all base64-encoded together.
    std::string plain = std::string(1, '\0') + settings.user + std::string(1, '\0') + settings.password;
    if (auto r = s.command("AUTH PLAIN " + tw::base64Encode(plain), 235); !r) return Unexpected(r.error());
  }
  if (auto r = s.command("MAIL FROM:<" + addressOf(settings.from) + ">", 250); !r) return Unexpected(r.error());
  // 251 is a forwarding acceptance, so both codes count as the recipient being accepted.
  if (auto r = s.command("RCPT TO:<" + message.to + ">", 250, 251); !r) return Unexpected(r.error());
  if (auto r = s.command("DATA", 354); !r) return Unexpected(r.error());
  // The rendered payload ends with CRLF, so appending ".\r\n" forms the end-of-data line.
  if (auto w = s.write(renderForSmtp(settings, message, messageId, nowMs) + ".\r\n"); !w) {
    return Unexpected(w.error());
  }
  auto accepted = s.reply();
  if (!accepted) return Unexpected(accepted.error());
  if (accepted->first != 250)
    return Unexpected("message refused: " + std::to_string(accepted->first) + " " + accepted->second);
  (void)s.command("QUIT", 221);
  // The server has already accepted the message at this point, which is why the QUIT outcome above
  // is ignored.
  return messageId;
}

}  // namespace tw::server::mail
