#pragma once
// Writes the snapshot's wire form as text, the way the ledger's writer does: compact, strings
// escaped only where JSON requires it (other characters, non-ASCII included, go through as
// UTF-8), and numbers in their shortest decimal form (12.5, never 12.50 or 1.25e1). Every number
// the generator writes is an integer or a decimal with a few places, so it is built from integers
// and never passes through a double.
#include <cstdint>
#include <string>
#include <string_view>

namespace tw::ledgergen {

void appendJsonString(std::string& out, std::string_view text);
// `value` / 10^places, trailing zeros (and a bare point) left out: (1250, 2) gives "12.5".
void appendDecimal(std::string& out, std::int64_t value, int places);
inline void appendCents(std::string& out, std::int64_t cents) { appendDecimal(out, cents, 2); }

// One JSON object, its members written in call order.
class ObjectText {
 public:
  explicit ObjectText(std::string& out) : out_(out) { out_ += '{'; }
  ObjectText(const ObjectText&) = delete;
  ObjectText& operator=(const ObjectText&) = delete;
  ~ObjectText() { out_ += '}'; }

  ObjectText& text(std::string_view key, std::string_view value);
  ObjectText& integer(std::string_view key, std::int64_t value) { return decimal(key, value, 0); }
  ObjectText& decimal(std::string_view key, std::int64_t value, int places);
  ObjectText& cents(std::string_view key, std::int64_t value) { return decimal(key, value, 2); }
  ObjectText& boolean(std::string_view key, bool value);
  // Starts a member whose value the caller writes next (a list or an object).
  std::string& member(std::string_view key);

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace tw::ledgergen
