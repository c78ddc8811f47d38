#pragma once
// A pull reader of JSON text over a buffer or a chunked source: the snapshot reader asks for the
// member or item it expects next, and whatever it does not want is skipped without recursion.
// Errors are sticky: after the first one every call answers a neutral value and does nothing, so
// loops over members or items end, and the caller checks failed() once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"
#include "lib/ledger_model/raw_value.h"
#include "lib/ledger_model/read.h"

namespace tw::ledger {

// Deeper nesting than this is refused (the text is hostile; browsers refuse far less).
inline constexpr std::size_t kMaxJsonNesting = 10000;

class JsonReader {
 public:
  explicit JsonReader(std::string_view text);
  explicit JsonReader(ByteSource& source);
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // The type of the next value (Absent at the end of the text), after white space.
  JsonType peek();
  // Byte offset of the next unread character from the start of the text.
  std::uint64_t offset() const { return base_ + static_cast<std::uint64_t>(p_ - begin_); }
  // Continues at `offset` (one that offset() gave).
  void seek(std::uint64_t offset);

  // Objects: enter(), then nextMember(key) until it answers false; the value follows each key,
  // which stays valid until the next call. Arrays: enter(), then nextItem() until false.
  void enter();
  bool nextMember(std::string_view& key);
  bool nextItem();

  void readString(std::string& out);
  double readNumber();
  bool readBoolean();
  void readNull();
  void skipValue();
  // The next value, into `out` (which must be absent), with its content down to `depth` levels;
  // deeper content is skipped.
  void readRaw(RawValue& out, std::size_t depth = kMaxRawDepth);
  // Only white space may follow the value.
  void expectEnd();

  bool failed() const { return failed_; }
  const Error& error() const { return error_; }
  void fail(std::string_view code, std::string message);

 private:
  bool refill();
  bool ensure(std::size_t count);  // at least `count` bytes readable, unless the text ends
  void skipWhitespace() {
    if (p_<end_&& static_cast<unsigned char>(*p_)> ' ') return;  // compact text has none
    skipWhitespaceSlow();
  }
  void skipWhitespaceSlow();
  const char* plainRunEnd(const char* p, bool copying) const;
  char current();  // 0 at the end
  void expect(std::string_view literal);
  void readNumberText();
  void scanString(std::string* out);
  void appendEscape(std::string* out);
  bool afterValue(char close);  // ',' or the closing bracket
  void syntaxError(std::string_view what);

  ByteSource* source_ = nullptr;
  std::vector<char> buffer_;
  const char* begin_ = nullptr;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  std::uint64_t base_ = 0;  // offset of begin_
  bool atEnd_ = true;       // nothing more beyond end_
  std::string number_;
  std::string key_;  // a member name that had escapes or crossed a chunk
  // Two entries per open container of the caller's (see enter()). Bytes, not bits: they are read
  // at every member and item.
  std::vector<std::uint8_t> open_;
  bool failed_ = false;
  Error error_;
};

}  // namespace tw::ledger
