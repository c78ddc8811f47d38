/*
 * Builds the server configuration from argument strings. Defaults come first: the data directory
 * from the environment and the SMTP password from TALLYWISE_SMTP_PASSWORD. Each option then
 * overwrites its field, with numbers checked against a range and admin addresses normalized. After
 * the loop the public URL is derived for loopback listeners or required otherwise, and it is
 * checked for an http or https scheme. The body memory bounds are raised to fit two of the largest
 * ledgers. Each failure returns an error text naming the option.
 */
#include "server/src/cli.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>

#include "server/src/auth/validate.h"

namespace tw::server {
namespace {

// XDG_DATA_HOME when set and non-empty, else a directory under HOME, else a directory relative to
// the working directory.
std::string defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/tallywise-server";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/tallywise-server";
  return "tallywise-data";
}

// strtol stops at the first non-digit, so *end must be the terminator for the whole text to count;
// "12x" and "" fail. An overflowing value comes back as LONG_MAX and fails the max check.
Result<int, std::string> parseInt(const std::string& name, const std::string& text, int min, int max) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < min || v > max) {
    return Unexpected(name + " needs a number from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return static_cast<int>(v);
}

Result<std::size_t, std::string> parseSize(const std::string& name, const std::string& text, std::size_t min,
                                           std::size_t max) {
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // strtoull accepts a minus sign and wraps it, so "-1" would read as the largest value without
  // this check.
  if (text.empty() || text.front() == '-' || *end != '\0' || v < min || v > max) {
    return Unexpected(name + " needs a number of bytes from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return static_cast<std::size_t>(v);
}

}  // namespace

std::optional<std::string> loopbackPublicUrl(const std::string& listen, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  if (listen == "localhost" || listen == "127.0.0.1") return "http://localhost" + suffix;
  in_addr v4{};
  if (inet_pton(AF_INET, listen.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127)
    return "http://" + listen + suffix;
  in6_addr v6{};
  if (inet_pton(AF_INET6, listen.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6)) return "http://[::1]" + suffix;
  return std::nullopt;
}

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
  --public-url URL       the address users reach this server at, for the links in its e-mails
                         (e.g. https://ledger.example.org). Needed unless the server listens on
                         loopback, where it is http://localhost:PORT (or the loopback address)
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
  --max-connections N    open connections at most (default 1024, and fewer when the descriptor
                         limit is lower); idle and slow connections make room for new ones
  --max-connections-per-address N
                         open connections from one client address at most (default 256; 0 for
                         no limit, e.g. behind a reverse proxy, where every connection comes
                         from the proxy's address)
  --hash-threads N       threads that hash passwords, 19 MiB each (default 2; at most the number of
                         cores minus one, at least one)
  --hash-queue N         sign-ins that may wait for a hashing thread (default 6); beyond that they
                         get 429 at once. Hashing never takes more than half of the request threads,
                         so that requests that do not hash always find one free
  --max-ledger-bytes N   the largest ledger a client may upload (PUT /ledger, POST /ledger/import),
                         counted after gzip inflation (default 268435456, 256 MiB; a ledger of
                         100,000 transactions is about 30 MB)
  --max-body-memory N    request bodies held at once, in bytes, declared sizes counted from the
                         request head on (default 1073741824, 1 GiB, and at least twice
                         --max-ledger-bytes); one client address may hold half of it, so behind a
                         reverse proxy raise it; beyond it uploads get 503 before their body
  --help                 show this text
)";
}

// An option takes its value inline (--port=8787) or as the next argument. A flag given an inline
// value ignores it, so --no-verification=no still turns verification off.
Result<ServerConfig, std::string> parseCommandLine(const std::vector<std::string>& args) {
  ServerConfig c;
  c.dataDir = defaultDataDir();
  // Read before the loop so that an explicit --smtp-password overrides the environment.
  if (const char* pass = std::getenv("TALLYWISE_SMTP_PASSWORD")) c.smtp.password = pass;
  bool publicUrlGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasInline = false;
    // Only arguments starting with -- are split, at the first '='; the value may hold '=' itself,
    // as in --postgres=host=db.
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasInline = true;
    }
    // next() consumes the following argument by advancing the loop index, so the loop skips it; it
    // fails when the option comes last.
    auto next = [&]() -> Result<std::string, std::string> {
      if (hasInline) return value;
      if (i + 1 >= args.size()) return Unexpected(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      c.help = true;
    } else if (arg == "--no-verification") {
      c.app.verificationRequired = false;
    } else if (arg == "--trust-proxy") {
      c.app.trustProxy = true;
    } else if (arg == "--port") {
      auto v = next();
      if (!v) return Unexpected(v.error());
      auto n = parseInt(arg, *v, 0, 65535);
      if (!n) return Unexpected(n.error());
      c.http.port = static_cast<std::uint16_t>(*n);
    } else if (arg == "--workers") {
      auto v = next();
      if (!v) return Unexpected(v.error());
      auto n = parseInt(arg, *v, 1, 256);
      if (!n) return Unexpected(n.error());
      c.http.workers = *n;
    } else if (arg == "--max-connections" || arg == "--max-connections-per-address") {
      auto v = next();
      if (!v) return Unexpected(v.error());
      bool perAddress = arg == "--max-connections-per-address";
      // The per-address limit may be 0, meaning no limit, while the total needs at least 1.
      auto n = parseInt(arg, *v, perAddress ? 0 : 1, 1'000'000);
      if (!n) return Unexpected(n.error());
      (perAddress ? c.http.maxConnectionsPerAddress : c.http.maxConnections) = *n;
    } else if (arg == "--hash-threads" || arg == "--hash-queue") {
      auto v = next();
      if (!v) return Unexpected(v.error());
      // At least one hashing thread; a queue of 0 is allowed.
      auto n = parseInt(arg, *v, arg == "--hash-threads" ? 1 : 0, 1024);
      if (!n) return Unexpected(n.error());
      (arg == "--hash-threads" ? c.hashing.threads : c.hashing.queueBound) = *n;
    } else if (arg == "--max-ledger-bytes" || arg == "--max-body-memory") {
      auto v = next();
      if (!v) return Unexpected(v.error());
      // Both take at least 1024 bytes; the ledger limit tops out at 4 GiB and body memory at 1
      // TiB.
      auto n = parseSize(arg, *v, 1024, arg == "--max-ledger-bytes" ? std::size_t{4} << 30 : std::size_t{1} << 40);
      if (!n) return Unexpected(n.error());
      (arg == "--max-ledger-bytes" ? c.app.maxLedgerBody : c.http.maxBodyBytesInFlight) = *n;
    } else if (arg == "--smtp-port") {
      auto v = next();
      if (!v) return Unexpected(v.error());
      auto n = parseInt(arg, *v, 1, 65535);
      if (!n) return Unexpected(n.error());
      c.smtp.port = *n;
    } else if (arg == "--admin-email") {
      auto v = next();
      if (!v) return Unexpected(v.error());
      // Stored as normalizeEmail returns it, not as typed; each repetition of the option adds one
      // address.
      auto email = auth::normalizeEmail(*v);
      if (!email) return Unexpected("--admin-email: not an e-mail address: " + *v);
      c.app.adminEmails.push_back(*email);
    } else {
      // Options stored as given share this path. The name picks the field, and the value is read
      // only once the name is known, so an unknown option does not consume the argument after it.
      std::string* target = nullptr;
      if (arg == "--listen")
        target = &c.http.listen;
      else if (arg == "--data")
        target = &c.dataDir;
      else if (arg == "--postgres")
        target = &c.postgres;
      else if (arg == "--public-url")
        target = &c.app.publicUrl, publicUrlGiven = true;
      else if (arg == "--web-root")
        target = &c.app.webRoot;
      else if (arg == "--smtp-host")
        target = &c.smtp.host;
      else if (arg == "--smtp-user")
        target = &c.smtp.user;
      else if (arg == "--smtp-password")
        target = &c.smtp.password;
      else if (arg == "--smtp-from")
        target = &c.smtp.from;
      if (!target) return Unexpected("unknown option " + arg + " (see --help)");
      auto v = next();
      if (!v) return Unexpected(v.error());
      *target = *v;
    }
  }
  // Derived after the loop, so the order of --listen, --port and --public-url does not matter.
  if (!publicUrlGiven) {
    // Only on loopback is the address a browser uses certain; elsewhere a guess (the listen
    // address, a host name) would mail links that lead nowhere, or to someone else.
    auto local = loopbackPublicUrl(c.http.listen, c.http.port);
    if (!local) {
      return Unexpected("--public-url is needed when listening on " + c.http.listen +
                        ": the links in e-mails must name the address users reach this server at");
    }
    c.app.publicUrl = *local;
  }
  while (!c.app.publicUrl.empty() && c.app.publicUrl.back() == '/') c.app.publicUrl.pop_back();
  // Trailing '/' characters were stripped just above, and this scheme check applies to given and
  // derived URLs alike.
  if (c.app.publicUrl.rfind("http://", 0) != 0 && c.app.publicUrl.rfind("https://", 0) != 0) {
    return Unexpected(std::string("--public-url must start with http:// or https://"));
  }
  // CR and LF end lines in mail headers, so a sender holding either is refused rather than
  // altered.
  if (c.smtp.from.find_first_of("\r\n") != std::string::npos) return Unexpected(std::string("--smtp-from: bad value"));
  // A ledger of the largest size must always fit, from one address and beside another one.
  c.http.maxBodyBytesInFlight = std::max(c.http.maxBodyBytesInFlight, 2 * c.app.maxLedgerBody);
  // Given --max-ledger-bytes of 1 GiB and default memory, the total is raised to 2 GiB and one
  // address may hold 1 GiB. With the defaults of the help text, one address may hold 512 MiB.
  c.http.maxBodyBytesPerAddress = c.http.maxBodyBytesInFlight / 2;
  return c;
}

}  // namespace tw::server
