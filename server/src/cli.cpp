#include "cli.h"

#include <cstdlib>

#include "auth/validate.h"

namespace tw {
namespace {

std::string default_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/tallywise-server";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/tallywise-server";
  return "tallywise-data";
}

Result<int, std::string> parse_int(const std::string& name, const std::string& text, int min, int max) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < min || v > max) {
    return Unexpected(name + " needs a number from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return static_cast<int>(v);
}

}  // namespace

std::string usage() {
  return R"(Usage: tallywise-server [options]

The Tallywise REST server. Every API path is below /api.

Options:
  --port N               port to listen on (default 8787)
  --listen ADDR          address to listen on (default 127.0.0.1)
  --data DIR             SQLite data directory, one database file in it
                         (default $XDG_DATA_HOME/tallywise-server or ~/.local/share/tallywise-server)
  --postgres URL         use PostgreSQL instead of SQLite (libpq URL or key=value string);
                         several server processes may share one database
  --public-url URL       public address used in e-mail links (default http://localhost:PORT)
  --web-root DIR         serve the built front end from DIR for every path outside /api
  --admin-email EMAIL    make this address an administrator (repeatable)
  --no-verification      let new accounts sign in without confirming their e-mail
  --smtp-host HOST       send mail through this SMTP server; without it, mail is written to the log
  --smtp-port N          SMTP port (default 587; 465 means TLS from the start, others use STARTTLS
                         when the server offers it)
  --smtp-user USER       SMTP user name
  --smtp-password PASS   SMTP password (or set TALLYWISE_SMTP_PASSWORD, which keeps it out of ps)
  --smtp-from ADDRESS    sender, e.g. "Tallywise <no-reply@example.com>"
  --trust-proxy          take the client's address from X-Forwarded-For (only behind a reverse
                         proxy that sets it; otherwise clients could choose their own address)
  --workers N            request threads (default 16)
  --help                 show this text
)";
}

Result<ServerConfig, std::string> parse_command_line(const std::vector<std::string>& args) {
  ServerConfig c;
  c.data_dir = default_data_dir();
  if (const char* pass = std::getenv("TALLYWISE_SMTP_PASSWORD")) c.smtp.password = pass;
  bool public_url_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_inline = false;
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_inline = true;
    }
    auto next = [&]() -> Result<std::string, std::string> {
      if (has_inline) return value;
      if (i + 1 >= args.size()) return Unexpected(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      c.help = true;
    } else if (arg == "--no-verification") {
      c.app.verification_required = false;
    } else if (arg == "--trust-proxy") {
      c.app.trust_proxy = true;
    } else if (arg == "--port") {
      auto v = next();
      if (!v) return Unexpected(v.error());
      auto n = parse_int(arg, *v, 0, 65535);
      if (!n) return Unexpected(n.error());
      c.http.port = static_cast<std::uint16_t>(*n);
    } else if (arg == "--workers") {
      auto v = next();
      if (!v) return Unexpected(v.error());
      auto n = parse_int(arg, *v, 1, 256);
      if (!n) return Unexpected(n.error());
      c.http.workers = *n;
    } else if (arg == "--smtp-port") {
      auto v = next();
      if (!v) return Unexpected(v.error());
      auto n = parse_int(arg, *v, 1, 65535);
      if (!n) return Unexpected(n.error());
      c.smtp.port = *n;
    } else if (arg == "--admin-email") {
      auto v = next();
      if (!v) return Unexpected(v.error());
      auto email = auth::normalize_email(*v);
      if (!email) return Unexpected("--admin-email: not an e-mail address: " + *v);
      c.app.admin_emails.push_back(*email);
    } else {
      std::string* target = nullptr;
      if (arg == "--listen") target = &c.http.listen;
      else if (arg == "--data") target = &c.data_dir;
      else if (arg == "--postgres") target = &c.postgres;
      else if (arg == "--public-url") target = &c.app.public_url, public_url_given = true;
      else if (arg == "--web-root") target = &c.app.web_root;
      else if (arg == "--smtp-host") target = &c.smtp.host;
      else if (arg == "--smtp-user") target = &c.smtp.user;
      else if (arg == "--smtp-password") target = &c.smtp.password;
      else if (arg == "--smtp-from") target = &c.smtp.from;
      if (!target) return Unexpected("unknown option " + arg + " (see --help)");
      auto v = next();
      if (!v) return Unexpected(v.error());
      *target = *v;
    }
  }
  if (!public_url_given) c.app.public_url = "http://localhost:" + std::to_string(c.http.port);
  while (!c.app.public_url.empty() && c.app.public_url.back() == '/') c.app.public_url.pop_back();
  if (c.app.public_url.rfind("http://", 0) != 0 && c.app.public_url.rfind("https://", 0) != 0) {
    return Unexpected(std::string("--public-url must start with http:// or https://"));
  }
  if (c.smtp.from.find_first_of("\r\n") != std::string::npos) return Unexpected(std::string("--smtp-from: bad value"));
  return c;
}

}  // namespace tw
