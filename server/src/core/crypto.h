#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// Cryptographically secure random bytes from OpenSSL; aborts if the generator fails, because
// every token we hand out depends on it and there is no safe fallback.
std::string random_bytes(std::size_t n);

// URL-safe Base64 without padding of `n` random bytes: tokens that travel in bodies and links.
std::string random_token(std::size_t n);

std::string base64url(std::string_view bytes);
std::string sha256_hex(std::string_view data);

// Comparison whose time does not depend on where the inputs first differ.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace tw
