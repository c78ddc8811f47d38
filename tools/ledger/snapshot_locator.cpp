#include "tools/ledger/snapshot_locator.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>

#include "lib/ledger_model/records.h"

namespace tw::ledgertool {
namespace {

// Members under which an export may keep its snapshot, tried in this order.
constexpr std::array<std::string_view, 3> kWrapperKeys{"snapshot", "ledger", "data"};
// Deep enough for an export wrapped once more by a backup tool, shallow enough to stay cheap.
constexpr int kMaxWrapperDepth = 3;

bool isListKey(std::string_view key) {
  for (std::size_t kind = 0; kind < ledger::kRecordKindCount; ++kind)
    if (ledger::listKey(static_cast<ledger::RecordKind>(kind)) == key) return true;
  return false;
}

bool isWrapperKey(std::string_view key) {
  return std::find(kWrapperKeys.begin(), kWrapperKeys.end(), key) != kWrapperKeys.end();
}

class Scanner {
 public:
  explicit Scanner(ledger::ByteSource& source) : source_(source) {}

  // The next byte without taking it; -1 at the end. A failing source ends the scan with its error.
  int peek() {
    if (position_ == length_ && !fill()) return -1;
    return static_cast<unsigned char>(buffer_[position_]);
  }
  int get() {
    const int c = peek();
    if (c >= 0) ++position_;
    return c;
  }
  std::uint64_t offset() const { return base_ + position_; }

  void skipSpace() {
    for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek()) ++position_;
  }

  Error syntax(std::string_view what) const {
    if (ioError_) return *ioError_;
    return Error(std::string(ledger::kErrorSyntax), std::string(what) + " at byte " + std::to_string(offset()));
  }

  // A string's text, escapes decoded well enough to compare keys (\uXXXX beyond ASCII is kept
  // as "?": no key this scanner looks for has such characters). The opening quote is taken.
  Result<std::string> string() {
    std::string text;
    for (;;) {
      const int c = get();
      if (c < 0) return syntax("unterminated string");
      if (c == '"') return text;
      if (c != '\\') {
        text += static_cast<char>(c);
        continue;
      }
      const int e = get();
      if (e == 'u') {
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
          const int h = get();
          const int digit = h >= '0' && h <= '9'   ? h - '0'
                            : h >= 'a' && h <= 'f' ? h - 'a' + 10
                            : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                   : -1;
          if (digit < 0) return syntax("bad escape");
          code = code * 16 + static_cast<unsigned>(digit);
        }
        text += code < 0x80 ? static_cast<char>(code) : '?';
      } else if (e < 0) {
        return syntax("unterminated string");
      } else {
        text += static_cast<char>(e);
      }
    }
  }

  // Skips one value of any kind, nested content included. Strict enough to find where the value
  // ends; the reader checks what is inside when it reads it.
  Result<void> skipValue() {
    int depth = 0;
    do {
      skipSpace();
      const int c = get();
      if (c < 0) return syntax("unexpected end");
      if (c == '"') {
        TW_CHECK(string());
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (depth == 0) return syntax("unexpected bracket");
        --depth;
      } else if (c == ',' || c == ':') {
        if (depth == 0) return syntax("unexpected separator");
      } else {
        // A number or a word: runs up to the next delimiter.
        for (int n = peek();
             n >= 0 && n != ',' && n != ']' && n != '}' && n != ' ' && n != '\n' && n != '\r' && n != '\t' && n != ':';
             n = peek())
          ++position_;
      }
    } while (depth > 0);
    return Ok{};
  }

 private:
  bool fill() {
    if (ioError_) return false;
    base_ += length_;
    position_ = length_ = 0;
    auto got = source_.read(buffer_.data(), buffer_.size());
    if (!got) {
      ioError_ = got.error();
      return false;
    }
    length_ = *got;
    return length_ > 0;
  }

  ledger::ByteSource& source_;
  std::array<char, 64 * 1024> buffer_{};
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  std::uint64_t base_ = 0;
  std::optional<Error> ioError_;
};

struct Found {
  bool found = false;
  SnapshotLocation location;
};

// At an object's opening brace: is it a snapshot, or does a wrapper member hold one? Scans to the
// object's end unless a snapshot is found at the top.
Result<Found> scanObject(Scanner& scanner, int depth) {
  const std::uint64_t begin = scanner.offset();
  scanner.get();  // '{'
  bool isSnapshot = false;
  std::optional<SnapshotLocation> nested;
  scanner.skipSpace();
  if (scanner.peek() == '}') {
    scanner.get();
    return Found{};
  }
  for (;;) {
    scanner.skipSpace();
    if (scanner.get() != '"') return scanner.syntax("expected a member name");
    TW_TRY(const std::string key, scanner.string());
    scanner.skipSpace();
    if (scanner.get() != ':') return scanner.syntax("expected ':'");
    scanner.skipSpace();
    if (!isSnapshot && isListKey(key)) {
      isSnapshot = true;
      // The file itself is the snapshot: the reader takes it from here.
      if (depth == 0) return Found{true, {begin, std::nullopt}};
    }
    if (!isSnapshot && !nested && depth < kMaxWrapperDepth && isWrapperKey(key) && scanner.peek() == '{') {
      TW_TRY(const Found inner, scanObject(scanner, depth + 1));
      if (inner.found) {
        // Found below the top: the caller needs no more of this object.
        if (depth == 0) return inner;
        nested = inner.location;
      }
    } else {
      TW_CHECK(scanner.skipValue());
    }
    scanner.skipSpace();
    const int c = scanner.get();
    if (c == '}') break;
    if (c != ',') return scanner.syntax("expected ',' or '}'");
  }
  if (isSnapshot) return Found{true, {begin, scanner.offset()}};
  if (nested) return Found{true, *nested};
  return Found{};
}

}  // namespace

Result<SnapshotLocation> locateSnapshot(ledger::ByteSource& source) {
  if (!source.seek(0)) return Error(std::string(ledger::kErrorIo), "cannot go back to the start of the input");
  Scanner scanner(source);
  // A byte-order mark is no part of JSON, but editors on some systems write one.
  if (scanner.peek() == 0xEF) {
    for (int expected : {0xEF, 0xBB, 0xBF})
      if (scanner.get() != expected) return scanner.syntax("not JSON");
  }
  scanner.skipSpace();
  const int first = scanner.peek();
  if (first < 0) return scanner.syntax("empty input");
  if (first != '{') {
    TW_CHECK(scanner.skipValue());
    return Error(std::string(kErrorNotLedger), "the file holds JSON, but not an object with ledger lists");
  }
  TW_TRY(const Found found, scanObject(scanner, 0));
  if (!found.found)
    return Error(std::string(kErrorNotLedger),
                 "the file holds no ledger lists (\"accounts\", \"transactions\", ...), neither at the top nor under "
                 "\"snapshot\", \"ledger\" or \"data\"");
  return found.location;
}

RangeSource::RangeSource(ledger::ByteSource& inner, std::uint64_t begin, std::optional<std::uint64_t> end)
    : inner_(inner), begin_(begin), end_(end.value_or(std::numeric_limits<std::uint64_t>::max())) {}

Result<std::size_t> RangeSource::read(char* buffer, std::size_t size) {
  if (!positioned_ && !seek(0)) return Error(std::string(ledger::kErrorIo), "cannot seek in the input");
  const std::uint64_t left = end_ - begin_ - position_;
  if (left == 0) return std::size_t{0};
  TW_TRY(const std::size_t got, inner_.read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, left))));
  position_ += got;
  return got;
}

bool RangeSource::seek(std::uint64_t offset) {
  if (offset > end_ - begin_ || !inner_.seek(begin_ + offset)) return false;
  position_ = offset;
  positioned_ = true;
  return true;
}

}  // namespace tw::ledgertool
