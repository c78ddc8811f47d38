/*
 * Builds the HTML page answered for an e-mail link route. linkPage maps the request path to a link
 * kind and refuses any method other than GET or HEAD with 405. It keeps the "token" query
 * parameter only when the protocol check accepts it, then renders the page with pageBody. pageBody
 * either says the link is incomplete or offers the app link and the code to paste. The page's
 * Content-Security-Policy admits only the inline style, by a hash computed from the same
 * kLinkPageStyle text the page embeds, so an edited style stays allowed.
 */
#include "server/src/api/link_page.h"

#include <openssl/evp.h>

#include <string>

#include "lib/protocol/email_links.h"
#include "server/src/http/url.h"

namespace tw::server::api {
namespace {

using protocol::EmailLinkKind;

// Escapes the five characters that could close a double-quoted attribute or open markup, so the
// app link and token can sit in an href and in element text; every other byte, including
// non-ASCII, is copied unchanged.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Base64 of the SHA-256 of the exact style text, the form a CSP hash source takes. The buffer fits
// the largest digest plus a terminator; a 32-byte SHA-256 digest encodes to 4*ceil(32/3) = 44
// characters.
std::string styleHash() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const std::string style = kLinkPageStyle;
  EVP_Digest(style.data(), style.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1] = {};
  const int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(n));
}

struct Wording {
  const char* title;
  const char* heading;
  const char* action;
  const char* screen;
};

// Any kind other than VerifyEmail gets the password-reset wording.
Wording wordingFor(EmailLinkKind kind) {
  if (kind == EmailLinkKind::VerifyEmail) {
    return {"Confirm your e-mail", "Confirm your e-mail address",
            "Open this link in the Tallywise app to confirm your address and sign in.", "e-mail verification"};
  }
  return {"Reset your password", "Choose a new password",
          "Open this link in the Tallywise app to choose a new password for your account.", "password reset"};
}

std::string pageBody(EmailLinkKind kind, const std::optional<std::string>& token) {
  const Wording w = wordingFor(kind);
  std::string html =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<meta name=\"referrer\" content=\"no-referrer\"><title>";
  html += std::string(w.title) + " · Tallywise</title><style>" + kLinkPageStyle + "</style></head><body><h1>";
  html += std::string(w.heading) + "</h1>";
  // A missing or rejected token gives a page with neither a link nor a code.
  if (!token) {
    html +=
        "<p>This link is incomplete. Open the e-mail again and use the whole link, or ask the app for a new "
        "one.</p></body></html>";
    return html;
  }
  const std::string appLink = protocol::appLinkUri(kind, *token);
  html += "<p>" + std::string(w.action) + "</p>";
  html += "<p><a class=\"open\" href=\"" + escapeHtml(appLink) + "\">Open in Tallywise</a></p>";
  html +=
      "<p>Your browser may ask whether to open Tallywise: allow it. Nothing has changed yet; the link is used "
      "only when the app completes this step.</p>";
  html +=
      "<h2>On another device?</h2><p>Open the e-mail on the computer where Tallywise is installed and click "
      "the link there. Or, in the app, paste this code on the " +
      std::string(w.screen) + " screen:</p><p><code>" + escapeHtml(*token) + "</code></p>";
  html += "</body></html>";
  return html;
}

}  // namespace

// Built once, on the first call, and kept in a function-local static, so the returned pointer
// stays valid for the rest of the program.
const char* linkPageContentSecurityPolicy() {
  static const std::string kPolicy = "default-src 'none'; style-src 'sha256-" + styleHash() +
                                     "'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  return kPolicy.c_str();
}

std::optional<http::Response> linkPage(const http::Request& request) {
  const auto kind = protocol::emailLinkKindForRoute(request.path);
  if (!kind) return std::nullopt;
  http::Response r;
  r.headers.set("X-Content-Type-Options", "nosniff");
  r.headers.set("Cache-Control", "no-store");
  // The method is checked only after the route matched, so other paths still return nullopt; the
  // headers set above also go on this 405.
  if (request.method != "GET" && request.method != "HEAD") {
    r.status = 405;
    r.headers.set("Allow", "GET, HEAD");
    r.headers.set("Content-Type", "text/plain; charset=utf-8");
    r.body = "Only GET and HEAD are allowed here.\n";
    return r;
  }
  std::optional<std::string> token = http::queryParam(request.query, "token");
  // A token that fails the format check is treated as absent, so only checked text reaches the
  // link and the page.
  if (token && !protocol::isEmailLinkToken(*token)) token.reset();
  r.body = pageBody(*kind, token);
  r.headers.set("Content-Type", "text/html; charset=utf-8");
  r.headers.set("Content-Security-Policy", linkPageContentSecurityPolicy());
  r.headers.set("Referrer-Policy", "no-referrer");
  r.headers.set("X-Frame-Options", "DENY");
  return r;
}

}  // namespace tw::server::api
