#include "lib/ledger_model/json_reader.h"

#include <array>
#include <cstring>
#include <set>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/core/json_escape.h"
#include "lib/core/utf8.h"
#include "lib/ledger_model/decimal.h"
#include "lib/ledger_model/text.h"

namespace tw::ledger {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bytes a string scan passes without a second look: printable ASCII other than the quote and the
// backslash; when skipping, every byte from 0x80 on too (its UTF-8 does not matter there).
struct PlainTables {
  std::array<bool, 256> copy{};
  std::array<bool, 256> skip{};
  constexpr PlainTables() {
    for (int c = 0; c < 256; ++c) {
      copy[c] = c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
      skip[c] = c >= 0x20 && c != '"' && c != '\\';
    }
  }
};
constexpr PlainTables kPlain;

bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int hex4(const char* p) {
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hexValue(p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// An object's members by name while it is read, so that a repeated name finds its member again.
// The few members of nearly every object are scanned; past that, an ordered index of positions
// keeps an object of n members at n log n name comparisons, where a scan would be quadratic.
// Ordered rather than hashed: no choice of names makes it slower.
class MemberIndex {
 public:
  explicit MemberIndex(std::vector<RawMember>& members) : members_(members), byName_(ByName{&members}) {}

  // The member of that name, appended as absent when the object has none yet.
  RawValue& member(std::string_view name) {
    if (byName_.empty()) {
      for (auto& [known, value] : members_)
        if (known == name) return value;
    } else if (auto found = byName_.find(name); found != byName_.end()) {
      return members_[*found].value;
    }
    members_.push_back(RawMember{std::string(name), RawValue{}});
    if (members_.size() > kScanned)
      for (std::size_t i = byName_.empty() ? 0 : members_.size() - 1; i < members_.size(); ++i) byName_.insert(i);
    return members_.back().value;
  }

 private:
  static constexpr std::size_t kScanned = 16;

  // Positions, compared by their members' names: the vector moves its members, short names and
  // all, as it grows.
  struct ByName {
    using is_transparent = void;  // NOLINT(readability-identifier-naming): the standard's name
    const std::vector<RawMember>* members;
    std::string_view name(std::size_t i) const { return (*members)[i].name; }
    bool operator()(std::size_t a, std::size_t b) const { return name(a) < name(b); }
    bool operator()(std::size_t a, std::string_view b) const { return name(a) < b; }
    bool operator()(std::string_view a, std::size_t b) const { return a < name(b); }
  };

  std::vector<RawMember>& members_;
  std::set<std::size_t, ByName> byName_;
};

}  // namespace

JsonReader::JsonReader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
  if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) p_ += 3;
}

JsonReader::JsonReader(ByteSource& source) : source_(&source), buffer_(kChunk), atEnd_(false) {
  begin_ = p_ = end_ = buffer_.data();
  refill();
  if (ensure(3) && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
}

void JsonReader::fail(std::string_view code, std::string message) {
  if (failed_) return;
  failed_ = true;
  error_ = Error(std::string(code), std::move(message));
  p_ = end_;
  atEnd_ = true;
}

void JsonReader::syntaxError(std::string_view what) {
  fail(kErrorSyntax, std::string(what) + " at byte " + std::to_string(offset()));
}

bool JsonReader::refill() {
  if (atEnd_ || failed_) return false;
  // Unread bytes move to the front; the rest of the buffer is filled from the source.
  const std::size_t unread = static_cast<std::size_t>(end_ - p_);
  base_ += static_cast<std::uint64_t>(p_ - begin_);
  std::memmove(buffer_.data(), p_, unread);
  begin_ = p_ = buffer_.data();
  end_ = p_ + unread;
  auto got = source_->read(buffer_.data() + unread, buffer_.size() - unread);
  if (!got) {
    fail(kErrorIo, got.error().message);
    return false;
  }
  if (*got == 0) {
    atEnd_ = true;
    return false;
  }
  end_ += *got;
  return true;
}

bool JsonReader::ensure(std::size_t count) {
  while (static_cast<std::size_t>(end_ - p_) < count)
    if (!refill()) return static_cast<std::size_t>(end_ - p_) >= count;
  return true;
}

void JsonReader::seek(std::uint64_t offset) {
  if (failed_) return;
  open_.clear();
  if (!source_) {
    p_ = begin_ + offset;
    return;
  }
  if (!source_->seek(offset)) {
    fail(kErrorIo, "the source cannot be read again");
    return;
  }
  base_ = offset;
  begin_ = p_ = end_ = buffer_.data();
  atEnd_ = false;
  refill();
}

char JsonReader::current() {
  if (p_ == end_ && !refill()) return 0;
  return *p_;
}

void JsonReader::skipWhitespaceSlow() {
  for (;;) {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    if (p_ < end_ || !refill()) return;
  }
}

JsonType JsonReader::peek() {
  if (failed_) return JsonType::Absent;
  skipWhitespace();
  if (p_ == end_) return JsonType::Absent;
  switch (*p_) {
    case '{':
      return JsonType::Object;
    case '[':
      return JsonType::Array;
    case '"':
      return JsonType::String;
    case 't':
    case 'f':
      return JsonType::Boolean;
    case 'n':
      return JsonType::Null;
    default:
      if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return JsonType::Number;
      syntaxError("unexpected character");
      return JsonType::Absent;
  }
}

void JsonReader::enter() {
  const JsonType type = peek();
  if (type != JsonType::Object && type != JsonType::Array) {
    if (!failed_) syntaxError("expected an object or array");
    return;
  }
  if (open_.size() >= kMaxJsonNesting * 2) {
    fail(kErrorSyntax, "nested too deeply at byte " + std::to_string(offset()));
    return;
  }
  ++p_;
  // Two entries per level: the kind of container, and whether it has had an element yet.
  open_.push_back(type == JsonType::Object);
  open_.push_back(false);
}

bool JsonReader::afterValue(char close) {
  // Before the first element: the closing bracket or an element. After one: ',' or the bracket.
  skipWhitespace();
  const char c = current();
  if (c == close) {
    ++p_;
    open_.pop_back();
    open_.pop_back();
    return false;
  }
  if (open_.back()) {
    if (c != ',') {
      syntaxError(close == '}' ? "expected ',' or '}'" : "expected ',' or ']'");
      return false;
    }
    ++p_;
  }
  open_.back() = true;
  return true;
}

bool JsonReader::nextMember(std::string_view& key) {
  if (failed_ || open_.size() < 2 || !open_[open_.size() - 2]) return false;
  if (!afterValue('}')) return false;
  skipWhitespace();
  if (current() != '"') {
    syntaxError("expected a member name");
    return false;
  }
  ++p_;
  // Names are short and plain: read in place where they can be, copied where they cannot. In
  // place only when the colon is in the buffer too: finding it must not refill the buffer under
  // the name.
  const char* end = plainRunEnd(p_, false);
  if (end < end_ && *end == '"') {
    const char* colon = end + 1;
    while (colon < end_ && (*colon == ' ' || *colon == '\n' || *colon == '\r' || *colon == '\t')) ++colon;
    if (colon < end_ && *colon == ':') {
      key = std::string_view(p_, static_cast<std::size_t>(end - p_));
      p_ = colon + 1;
      return !failed_;
    }
    key_.assign(p_, end);
    key = key_;
    p_ = end + 1;
  } else {
    key_.clear();
    scanString(&key_);
    key = key_;
  }
  skipWhitespace();
  if (current() != ':') {
    syntaxError("expected ':'");
    return false;
  }
  ++p_;
  return !failed_;
}

bool JsonReader::nextItem() {
  if (failed_ || open_.size() < 2 || open_[open_.size() - 2]) return false;
  if (!afterValue(']')) return false;
  return !failed_;
}

const char* JsonReader::plainRunEnd(const char* p, bool copying) const {
  // Eight bytes at a time: the lowest flagged byte of a word is the first one that needs a look
  // (a quote, a backslash, a control character, or when copying anything outside ASCII). Both
  // targets are little-endian.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const std::uint64_t highMask = copying ? kHigh : 0;
  const auto& plain = copying ? kPlain.copy : kPlain.skip;
  for (;;) {
    bool flagged = false;
#if defined(__SSE2__)
    // Sixteen at a time where the processor has it (every x86-64 one): the same test, with one
    // flag bit per byte.
    const __m128i quoteBytes = _mm_set1_epi8('"');
    const __m128i backslashBytes = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    while (end_ - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i special =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quoteBytes), _mm_cmpeq_epi8(bytes, backslashBytes)),
                       _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes));
      const unsigned flags = static_cast<unsigned>(_mm_movemask_epi8(special)) |
                             (copying ? static_cast<unsigned>(_mm_movemask_epi8(bytes)) : 0u);
      if (flags) {
        p += __builtin_ctz(flags);
        flagged = true;
        break;
      }
      p += 16;
    }
#endif
    while (!flagged && end_ - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      const std::uint64_t quote = word ^ (kOnes * '"');
      const std::uint64_t backslash = word ^ (kOnes * '\\');
      const std::uint64_t special = (((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) |
                                     ((backslash - kOnes) & ~backslash) | (word & highMask)) &
                                    kHigh;
      if (special) {
        p += __builtin_ctzll(special) >> 3;
        flagged = true;
        break;
      }
      p += 8;
    }
    if (!flagged)
      while (p < end_ && plain[static_cast<unsigned char>(*p)]) ++p;
    // Valid UTF-8 joins the run when copying (Cyrillic or Greek text is mostly two-byte
    // sequences); invalid or cut-off sequences end it.
    if (!copying || p == end_ || static_cast<unsigned char>(*p) < 0x80) return p;
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0xC2 && c <= 0xDF && end_ - p >= 2 && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80) {
      p += 2;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t length = utf8Sequence(std::string_view(p, static_cast<std::size_t>(end_ - p)), 0, bad);
    if (!length) return p;
    p += length;
  }
}

void JsonReader::scanString(std::string* out) {
  for (;;) {
    const char* start = p_;
    p_ = plainRunEnd(p_, out != nullptr);
    if (out) out->append(start, static_cast<std::size_t>(p_ - start));
    if (p_ == end_) {
      if (!refill()) {
        syntaxError("unterminated string");
        return;
      }
      continue;
    }
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return;
    }
    if (c == '\\') {
      appendEscape(out);
      if (failed_) return;
      continue;
    }
    if (c < 0x20) {
      syntaxError("control character in a string");
      return;
    }
    // Invalid UTF-8, or a sequence cut by the end of the chunk: U+FFFD for each maximal invalid
    // part once the sequence is whole.
    ensure(4);
    std::size_t bad = 0;
    const std::size_t length = utf8Sequence(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0, bad);
    if (length) {
      out->append(p_, length);
      p_ += length;
    } else {
      out->append(kReplacement);
      p_ += bad;
    }
  }
}

void JsonReader::appendEscape(std::string* out) {
  if (!ensure(2)) {
    syntaxError("unterminated string");
    return;
  }
  const char letter = p_[1];
  if (const auto plain = jsonEscapedChar(letter)) {
    if (out) *out += *plain;
    p_ += 2;
    return;
  }
  if (letter != 'u') {
    syntaxError("invalid escape");
    return;
  }
  const int unit = ensure(6) ? hex4(p_ + 2) : -1;
  if (unit < 0) {
    syntaxError("invalid \\u escape");
    return;
  }
  p_ += 6;
  std::uint32_t codePoint = static_cast<std::uint32_t>(unit);
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A pair joins into one code point; a lone half cannot be UTF-8 and becomes U+FFFD.
    int low = -1;
    if (ensure(6) && p_[0] == '\\' && p_[1] == 'u') low = hex4(p_ + 2);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      codePoint =
          0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
      p_ += 6;
    } else {
      codePoint = 0xFFFD;
    }
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    codePoint = 0xFFFD;
  }
  if (out) appendUtf8(*out, codePoint);
}

void JsonReader::readString(std::string& out) {
  out.clear();
  if (peek() != JsonType::String) {
    if (!failed_) syntaxError("expected a string");
    return;
  }
  ++p_;
  scanString(&out);
}

void JsonReader::readNumberText() {
  number_.clear();
  for (;;) {
    const char* start = p_;
    while (p_ < end_ && isNumberChar(*p_)) ++p_;
    number_.append(start, static_cast<std::size_t>(p_ - start));
    if (p_ < end_ || !refill()) break;
  }
  double ignored = 0;
  if (!parseJsonNumber(number_, ignored)) syntaxError("invalid number");
}

double JsonReader::readNumber() {
  if (peek() != JsonType::Number) {
    if (!failed_) syntaxError("expected a number");
    return 0;
  }
  // Within the buffer the digits are converted where they stand; across chunks they are copied.
  const char* scan = p_;
  while (scan < end_ && isNumberChar(*scan)) ++scan;
  std::string_view text(p_, static_cast<std::size_t>(scan - p_));
  if (scan < end_ || atEnd_) {
    p_ = scan;
  } else {
    readNumberText();
    if (failed_) return 0;
    text = number_;
  }
  double value = 0;
  if (!parseJsonNumber(text, value)) syntaxError("invalid number");
  return value;
}

void JsonReader::expect(std::string_view literal) {
  if (!ensure(literal.size()) || std::memcmp(p_, literal.data(), literal.size()) != 0) {
    syntaxError("invalid literal");
    return;
  }
  p_ += literal.size();
}

bool JsonReader::readBoolean() {
  if (peek() != JsonType::Boolean) {
    if (!failed_) syntaxError("expected true or false");
    return false;
  }
  const bool value = *p_ == 't';
  expect(value ? "true" : "false");
  return value && !failed_;
}

void JsonReader::readNull() { expect("null"); }

void JsonReader::skipValue() {
  const std::size_t depth = open_.size();
  std::string ignored;
  for (;;) {
    switch (peek()) {
      case JsonType::Object:
      case JsonType::Array:
        enter();
        break;
      case JsonType::String:
        ++p_;
        scanString(nullptr);
        break;
      case JsonType::Number:
        readNumberText();
        break;
      case JsonType::Boolean:
        readBoolean();
        break;
      case JsonType::Null:
        readNull();
        break;
      case JsonType::Absent:
        if (!failed_) syntaxError("unexpected end of text");
        return;
    }
    // The next value to skip, or up through the containers this value closes.
    for (;;) {
      if (failed_ || open_.size() <= depth) return;
      const bool inObject = open_[open_.size() - 2];
      const bool more = inObject ? afterValue('}') : afterValue(']');
      if (failed_) return;
      if (!more) continue;
      if (inObject) {
        skipWhitespace();
        if (current() != '"') {
          syntaxError("expected a member name");
          return;
        }
        ++p_;
        scanString(nullptr);
        skipWhitespace();
        if (current() != ':') {
          syntaxError("expected ':'");
          return;
        }
        ++p_;
      }
      break;
    }
  }
}

// Every item and member is kept, however many: a cap would drop a valid record, or fields of one,
// that the rest of the ledger keeps. The text bounds them instead, as it bounds every other list:
// each value kept took bytes of it, and nothing below `depth` is kept at all.
void JsonReader::readRaw(RawValue& out, std::size_t depth) {
  const JsonType type = peek();
  out.type = type;
  switch (type) {
    case JsonType::String:
      ++p_;
      scanString(&out.string);
      return;
    case JsonType::Number:
      out.number = readNumber();
      return;
    case JsonType::Boolean:
      out.boolean = readBoolean();
      return;
    case JsonType::Null:
      readNull();
      return;
    case JsonType::Absent:
      if (!failed_) syntaxError("unexpected end of text");
      return;
    case JsonType::Array:
      if (depth == 0) {
        skipValue();
        return;
      }
      enter();
      while (nextItem()) {
        out.items.emplace_back();
        readRaw(out.items.back(), depth - 1);
      }
      return;
    case JsonType::Object: {
      if (depth == 0) {
        skipValue();
        return;
      }
      enter();
      MemberIndex members(out.members);
      std::string_view key;
      while (nextMember(key)) {
        RawValue& member = members.member(key);
        member.clear();  // a repeated name: the last one wins
        readRaw(member, depth - 1);
      }
      return;
    }
  }
}

void JsonReader::expectEnd() {
  if (failed_) return;
  skipWhitespace();
  if (p_ != end_) syntaxError("unexpected text after the value");
}

}  // namespace tw::ledger
