// Strict UTF-8 checks, for text that must arrive exactly as it was stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallywise::shell {

// Length of the valid UTF-8 sequence starting at `i`, or 0 with `bad` set to the length of the
// maximal invalid subpart there (the unit that one replacement character stands for).
[[nodiscard]] std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad);

struct Utf8Fault {
  std::size_t offset = 0;  // byte offset of the first invalid sequence
  std::string sequence;    // its bytes (the maximal invalid subpart)
  bool truncated = false;  // the data ends in the middle of an otherwise valid sequence
};

[[nodiscard]] std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes);

// "invalid UTF-8 sequence ff at byte 3" or "incomplete UTF-8 sequence e2 82 at byte 5 (end of
// data)": the bytes in hex, the offset counted from 0.
[[nodiscard]] std::string describe_utf8_fault(const Utf8Fault& fault);

}  // namespace tallywise::shell
