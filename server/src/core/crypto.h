#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tw::server {

// Cryptographically secure random bytes from OpenSSL; aborts if the generator fails, because
// every token we hand out depends on it and there is no safe fallback.
std::string randomBytes(std::size_t n);

// URL-safe Base64 without padding of `n` random bytes: tokens that travel in bodies and links.
std::string randomToken(std::size_t n);

std::string base64url(std::string_view bytes);
std::string sha256Hex(std::string_view data);

// Comparison whose time does not depend on where the inputs first differ.
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace tw::server
