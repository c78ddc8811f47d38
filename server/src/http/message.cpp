/*
 * Turns a Response into the bytes sent on the wire. It writes a status line with the reason phrase
 * from statusText and the handler's headers in their order. It then adds Content-Length and
 * Connection, a blank line and the body.
 */
#include "server/src/http/message.h"

namespace tw::server::http {

// Covers only the statuses listed. Any other code still serializes, with the phrase "Unknown": 418
// gives "HTTP/1.1 418 Unknown".
std::string_view statusText(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 417:
      return "Expectation Failed";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

std::string serialize(const Response& response, bool keepAlive, bool headOnly) {
  std::string out;
  // Room for the body plus 256 bytes of head, so a head no larger than that never makes the string
  // regrow while the body is appended.
  out.reserve(256 + response.body.size());
  out += "HTTP/1.1 ";
  out += std::to_string(response.status);
  out += ' ';
  out += statusText(response.status);
  out += "\r\n";
  for (const auto& [name, value] : response.headers) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  // 204 and 304 carry no body and therefore no length.
  if (response.status != 204 && response.status != 304) {
    out += "Content-Length: ";
    out += std::to_string(response.body.size());
    out += "\r\n";
  }
  // Always one of the two, so the client knows whether it may send another request on this
  // connection.
  out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  out += "\r\n";
  // A HEAD answer keeps the Content-Length of the body it would have had; only the body bytes are
  // left out.
  if (!headOnly && response.status != 204 && response.status != 304) out += response.body;
  return out;
}

}  // namespace tw::server::http
