// The shell's own failures, on standard error in the front end's form: "[Tallywise:<scope>]
// <message>", one line each, so that one grep over a run's output finds both sides' failures.
// Scopes are short dotted lowerCamel tags naming the place (`shell.startup`, `shell.storage`).
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace tw::shell {

// The line without its newline. Control characters in the message (a line break from a
// library's error text, an escape sequence from a page-supplied name) are written as `\n`,
// `\r` or `\xHH`, so that a line is always exactly one failure and cannot drive a terminal.
[[nodiscard]] std::string formatLogLine(std::string_view scope, std::string_view message);

// Writes the line and its newline in one piece; standard error unless `out` is given.
void logFailure(std::string_view scope, std::string_view message);
void logFailure(std::ostream& out, std::string_view scope, std::string_view message);

}  // namespace tw::shell
