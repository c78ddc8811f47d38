/*
 * Writes JSON strings and integer-based decimals into a caller's string, and ObjectText builds one
 * object from them: member writes the comma and the quoted key, and each typed setter then appends
 * the value.
 */
#include "bench/ledger_generator/json_text.h"

namespace tw::ledgergen {

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    // The unsigned byte keeps UTF-8 lead and continuation bytes, which are negative where char is
    // signed, out of the control-character test below, so they pass through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void appendDecimal(std::string& out, std::int64_t value, int places) {
  // Negating in unsigned arithmetic keeps the most negative int64 representable.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  if (value < 0) out += '-';
  std::uint64_t scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  out += std::to_string(magnitude / scale);
  std::uint64_t fraction = magnitude % scale;
  if (fraction == 0) return;
  // Trailing zeros are dropped along with matching digits of scale: (1234500, 4) has fraction 4500
  // and scale 10000, which become 45 and 100, giving 123.45.
  while (fraction % 10 == 0) {
    fraction /= 10;
    scale /= 10;
  }
  out += '.';
  // Leading zeros of the fraction: 5 hundredths is ".05".
  for (std::uint64_t digit = scale / 10; digit > fraction; digit /= 10) out += '0';
  out += std::to_string(fraction);
}

ObjectText& ObjectText::text(std::string_view key, std::string_view value) {
  appendJsonString(member(key), value);
  return *this;
}

ObjectText& ObjectText::decimal(std::string_view key, std::int64_t value, int places) {
  appendDecimal(member(key), value, places);
  return *this;
}

ObjectText& ObjectText::boolean(std::string_view key, bool value) {
  member(key) += value ? "true" : "false";
  return *this;
}

std::string& ObjectText::member(std::string_view key) {
  // first_ puts a comma before each member except the first.
  if (!first_) out_ += ',';
  first_ = false;
  appendJsonString(out_, key);
  out_ += ':';
  return out_;
}

}  // namespace tw::ledgergen
