#pragma once
// The page behind the verification and reset links of a server that serves no front end
// (no --web-root): it explains what to do and offers to open the desktop app with the link's
// token. Opening it changes nothing: mail scanners and link previews open every link, and a token
// used up by them would leave the user with a dead link. Only the app's POST uses the token.
#include <optional>

#include "server/src/http/message.h"

namespace tw::server::api {

inline constexpr const char* kLinkPageStyle =
    "body{font:16px/1.5 system-ui,sans-serif;max-width:34rem;margin:3rem auto;padding:0 1rem;color:#1d2330}"
    "h1{font-size:1.5rem}h2{font-size:1.1rem;margin-top:2rem}"
    ".open{display:inline-block;padding:.7rem 1.4rem;border-radius:.5rem;background:#1f6f5c;color:#fff;"
    "text-decoration:none;font-weight:600}"
    "code{word-break:break-all;background:#eef1f4;padding:.1rem .3rem;border-radius:.25rem}"
    "@media (prefers-color-scheme:dark){body{background:#15181d;color:#e6e9ee}code{background:#262b33}}";

// The policy of the page: nothing but its own inline style block, named by its hash.
const char* linkPageContentSecurityPolicy();

// The page for GET or HEAD of exactly /verify-email or /reset-password; nothing for any other
// request, which the caller answers as before.
std::optional<http::Response> linkPage(const http::Request& request);

}  // namespace tw::server::api
