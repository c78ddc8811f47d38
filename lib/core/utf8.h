#pragma once
// Strict UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF), for text
// that must arrive exactly as it was sent or stored.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Length of the valid UTF-8 sequence starting at `i`, or 0 with `bad` set to the length of the
// maximal invalid subpart there (the unit that one replacement character stands for).
[[nodiscard]] std::size_t utf8Sequence(std::string_view s, std::size_t i, std::size_t& bad);

[[nodiscard]] bool isValidUtf8(std::string_view s);

struct Utf8Fault {
  std::size_t offset = 0;  // byte offset of the first invalid sequence
  std::string sequence;    // its bytes (the maximal invalid subpart)
  bool truncated = false;  // the data ends in the middle of an otherwise valid sequence
};

[[nodiscard]] std::optional<Utf8Fault> findUtf8Fault(std::string_view bytes);

// "invalid UTF-8 sequence ff at byte 3" or "incomplete UTF-8 sequence e2 82 at byte 5 (end of
// data)": the bytes in hex, the offset counted from 0.
[[nodiscard]] std::string describeUtf8Fault(const Utf8Fault& fault);

// Every maximal invalid subpart replaced by U+FFFD, as a browser's TextDecoder does.
[[nodiscard]] std::string utf8Lossy(std::string_view bytes);

// Every maximal invalid subpart, and every control character except tab (and CR and LF when
// `keepNewlines`), replaced by U+FFFD: text from outside that can be stored and logged safely.
[[nodiscard]] std::string sanitizeUtf8(std::string_view in, bool keepNewlines = true);

// The first `maxChars` code points (an invalid byte counts as one).
[[nodiscard]] std::string truncateUtf8(std::string_view in, std::size_t maxChars);
[[nodiscard]] std::size_t utf8Length(std::string_view in);

}  // namespace tw
