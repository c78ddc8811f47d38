/*
 * Reads one HTTP/1.0 or 1.1 request from the front of a buffer without consuming it. parseHead
 * checks the request line and every header field, then fills a Request with method, target, path,
 * query and headers, and records Content-Length, Expect and keep-alive. Incomplete means more
 * bytes are needed. Error carries the status to answer and keepAlive false, so the caller closes
 * after answering. parseRequest adds the body limit and cuts out the body.
 */
#include "server/src/http/parser.h"

#include "server/src/core/text.h"

namespace tw::server::http {
namespace {

// The token characters: letters, digits and these marks. Spaces, controls and bytes above 0x7F
// make a method or header name malformed.
bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

// Only the list is lowered, so `token` must already be lower case. "Keep-Alive, Upgrade" holds
// "keep-alive"; empty elements never match.
bool hasToken(std::string_view list, std::string_view token) {
  std::string lower = toLowerAscii(list);
  std::string_view rest = lower;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    if (trimAscii(rest.substr(0, comma)) == token) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

HeadResult fail(int status, std::string message) {
  HeadResult r;
  r.state = ParseState::Error;
  r.errorStatus = status;
  r.errorMessage = std::move(message);
  r.keepAlive = false;
  return r;
}

}  // namespace

HeadResult parseHead(std::string_view buffer, const ParseLimits& limits) {
  // Tolerate empty lines before a request (RFC 9112 section 2.2).
  std::size_t start = 0;
  while (start + 1 < buffer.size() && buffer[start] == '\r' && buffer[start + 1] == '\n') start += 2;
  // The search starts after the skipped empty lines, but `end` counts from the buffer's start.
  auto end = buffer.find("\r\n\r\n", start);
  if (end == std::string_view::npos) {
    // A buffer past the limit with no blank line yet can never become a valid head, so it fails
    // now instead of waiting.
    if (buffer.size() > limits.maxHeaderBytes) return fail(431, "request headers too large");
    return HeadResult{};
  }
  // The count includes skipped empty lines and the final blank line.
  if (end + 4 > limits.maxHeaderBytes) return fail(431, "request headers too large");
  std::string_view head = buffer.substr(start, end - start);

  auto lineEnd = head.find("\r\n");
  std::string_view line = head.substr(0, lineEnd);
  auto sp1 = line.find(' ');
  if (sp1 == std::string_view::npos || sp1 == 0) return fail(400, "malformed request line");
  auto sp2 = line.find(' ', sp1 + 1);
  // A space inside the target shifts the fields: "GET /a b HTTP/1.1" leaves "b HTTP/1.1" as the
  // version, which fails with 400.
  if (sp2 == std::string_view::npos) return fail(400, "malformed request line");
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  for (char c : method) {
    if (!isTokenChar(c)) return fail(400, "malformed method");
  }
  if (target.size() > limits.maxTargetBytes) return fail(414, "request target too long");
  // Only a path is accepted; "*" and absolute URLs are refused.
  if (target.empty() || target.front() != '/') return fail(400, "request target must be a path");
  for (char c : target) {
    auto u = static_cast<unsigned char>(c);
    // Bytes above 0x7F must arrive percent-encoded.
    if (u <= 0x20 || u == 0x7F || u >= 0x80) return fail(400, "invalid character in request target");
  }
  HeadResult r;
  if (version == "HTTP/1.1") {
    r.request.minorVersion = 1;
  } else if (version == "HTTP/1.0") {
    r.request.minorVersion = 0;
  } else if (version.substr(0, 5) == "HTTP/") {
    // "HTTP/2.0" lands here.
    return fail(505, "only HTTP/1.0 and HTTP/1.1 are supported");
  } else {
    return fail(400, "malformed request line");
  }
  r.request.method = std::string(method);
  r.request.target = std::string(target);
  auto q = target.find('?');
  r.request.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) r.request.query = std::string(target.substr(q + 1));

  bool hasLength = false;
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
  while (!rest.empty()) {
    auto eol = rest.find("\r\n");
    std::string_view field = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 2);
    if (field.empty()) continue;
    if (field.front() == ' ' || field.front() == '\t') return fail(400, "folded header lines are not accepted");
    auto colon = field.find(':');
    if (colon == std::string_view::npos || colon == 0) return fail(400, "malformed header line");
    std::string_view name = field.substr(0, colon);
    for (char c : name) {
      if (!isTokenChar(c)) return fail(400, "malformed header name");
    }
    std::string_view value = trimAscii(field.substr(colon + 1));
    for (char c : value) {
      auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && u != '\t') || u == 0x7F) return fail(400, "invalid character in header value");
    }
    if (r.request.headers.size() >= limits.maxHeaders) return fail(431, "too many headers");
    if (equalsIgnoringCase(name, "content-length")) {
      // At most 15 digits keeps n below 10^15, so the loop cannot overflow a 64-bit size_t.
      if (value.empty() || value.size() > 15) return fail(400, "invalid Content-Length");
      std::size_t n = 0;
      for (char c : value) {
        if (c < '0' || c > '9') return fail(400, "invalid Content-Length");
        n = n * 10 + static_cast<std::size_t>(c - '0');
      }
      // Two different lengths are how request smuggling starts; refuse them.
      if (hasLength && n != r.contentLength) return fail(400, "conflicting Content-Length headers");
      hasLength = true;
      r.contentLength = n;
    } else if (equalsIgnoringCase(name, "transfer-encoding")) {
      // Any Transfer-Encoding is refused, whatever its value.
      return fail(411, "chunked request bodies are not supported; send Content-Length");
    } else if (equalsIgnoringCase(name, "expect")) {
      if (!equalsIgnoringCase(value, "100-continue")) return fail(417, "unsupported expectation");
      r.expectContinue = true;
    }
    r.request.headers.add(std::string(name), std::string(value));
  }

  auto connection = r.request.headers.get("connection");
  if (r.request.minorVersion == 1) {
    // HTTP/1.1 stays open unless told "close"; HTTP/1.0 closes unless told "keep-alive".
    r.keepAlive = !(connection && hasToken(*connection, "close"));
  } else {
    r.keepAlive = connection && hasToken(*connection, "keep-alive");
  }
  // The skipped leading empty lines are counted, so the caller drops them with the head.
  r.headBytes = end + 4;
  r.state = ParseState::Complete;
  return r;
}

RequestResult parseRequest(std::string_view buffer, const ParseLimits& limits, std::size_t maxBody) {
  RequestResult out;
  HeadResult head = parseHead(buffer, limits);
  if (head.state != ParseState::Complete) {
    out.state = head.state;
    out.errorStatus = head.errorStatus;
    out.errorMessage = std::move(head.errorMessage);
    out.keepAlive = false;
    return out;
  }
  // Checked from the header alone, so an oversized body is never waited for.
  if (head.contentLength > maxBody) {
    out.state = ParseState::Error;
    out.errorStatus = 413;
    out.errorMessage = "request body too large";
    out.keepAlive = false;
    return out;
  }
  // Still Incomplete, with consumed 0: the whole body has not arrived.
  if (buffer.size() < head.headBytes + head.contentLength) return out;
  out.state = ParseState::Complete;
  out.request = std::move(head.request);
  out.request.body = std::string(buffer.substr(head.headBytes, head.contentLength));
  // The caller erases this many bytes; anything pipelined behind stays for the next call.
  out.consumed = head.headBytes + head.contentLength;
  out.keepAlive = head.keepAlive;
  return out;
}

}  // namespace tw::server::http
