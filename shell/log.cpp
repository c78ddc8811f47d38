/*
 * Builds the shell's one-line failure entries and writes each line with a single write and flush.
 * Control characters are escaped, so a message can neither split its line nor act on a terminal.
 */
#include "shell/log.h"

#include <cstdio>
#include <ostream>

namespace tw::shell {

std::string formatLogLine(std::string_view scope, std::string_view message) {
  std::string line = "[Tallywise:";
  line.append(scope);
  line += "] ";
  for (char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
    } else {
      line += c;
    }
  }
  return line;
}

void logFailure(std::string_view scope, std::string_view message) {
  // One write, so that the line is not interleaved with the web view's console output.
  const std::string line = formatLogLine(scope, message) + '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void logFailure(std::ostream& out, std::string_view scope, std::string_view message) {
  out << formatLogLine(scope, message) << '\n' << std::flush;
}

}  // namespace tw::shell
