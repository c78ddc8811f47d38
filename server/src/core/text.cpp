#include "core/text.h"

namespace tw {
namespace {

// Length of the valid UTF-8 sequence at `in[i]`, or 0 when it is invalid.
std::size_t sequence_length(std::string_view in, std::size_t i) {
  auto c = static_cast<unsigned char>(in[i]);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned min;
  unsigned cp;
  if ((c & 0xE0) == 0xC0) {
    n = 2, min = 0x80, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, min = 0x800, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > in.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    auto d = static_cast<unsigned char>(in[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string sanitize_utf8(std::string_view in, bool keep_newlines) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    std::size_t n = sequence_length(in, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    auto c = static_cast<unsigned char>(in[i]);
    bool control = n == 1 && (c < 0x20 || c == 0x7F);
    bool allowed = c == '\t' || (keep_newlines && (c == '\n' || c == '\r'));
    if (control && !allowed) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(in.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string header_value_text(std::string_view in) {
  bool valid = true;
  for (std::size_t i = 0; i < in.size() && valid;) {
    std::size_t n = sequence_length(in, i);
    valid = n != 0;
    i += n;
  }
  if (valid) return std::string(in);
  std::string out;
  out.reserve(in.size() * 2);
  for (unsigned char c : in) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string truncate_utf8(std::string_view in, std::size_t max_chars) {
  std::size_t i = 0;
  std::size_t chars = 0;
  while (i < in.size() && chars < max_chars) {
    std::size_t n = sequence_length(in, i);
    i += n == 0 ? 1 : n;
    ++chars;
  }
  return std::string(in.substr(0, i));
}

std::size_t utf8_length(std::string_view in) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < in.size(); ++chars) {
    std::size_t n = sequence_length(in, i);
    i += n == 0 ? 1 : n;
  }
  return chars;
}

std::string to_lower_ascii(std::string_view in) {
  std::string out(in);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view in) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!in.empty() && space(in.front())) in.remove_prefix(1);
  while (!in.empty() && space(in.back())) in.remove_suffix(1);
  return in;
}

}  // namespace tw
