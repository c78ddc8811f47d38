// tallywise-ledger: checks, rewrites and summarises ledger snapshots and exports, for people who
// keep their exports and for support.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ledger/commands.h"

#ifndef TALLYWISE_APP_VERSION
#error "TALLYWISE_APP_VERSION must be defined by the build"
#endif

namespace {

using tw::ledgertool::MonthRange;

// Shown for --help or -h as the first argument. The exit statuses it lists are main's: usageError
// returns 2, and print returns 1 when standard output cannot be flushed.
constexpr std::string_view kProgramHelp =
    "usage: tallywise-ledger COMMAND FILE [OPTIONS]\n"
    "\n"
    "Reads a Tallywise ledger: a snapshot, or an export or backup file that holds one (at the top,\n"
    "or under \"snapshot\", \"ledger\" or \"data\"). FILE may be - for standard input. Files of any size\n"
    "are read in a stream.\n"
    "\n"
    "commands:\n"
    "  check FILE      how many records of each list are kept, repaired or dropped, and why\n"
    "  normalize FILE  the ledger as the app would save it (JSON) on standard output\n"
    "  report FILE     expense totals per month, category and currency (CSV)\n"
    "\n"
    "options:\n"
    "  -h, --help      this text; COMMAND --help describes a command\n"
    "  --version       the program's version\n"
    "\n"
    "exit status: 0 done; 1 the ledger cannot be read (or the output cannot be written); 2 wrong usage\n";

constexpr std::string_view kCheckHelp =
    "usage: tallywise-ledger check FILE\n"
    "\n"
    "Reads the ledger as the app does and prints, for each of its nine lists, how many records\n"
    "were kept (of them, how many repaired: some field coerced or defaulted) and dropped, with the\n"
    "reasons. A ledger that is read without change ends with the line \"clean\".\n"
    "Exits with 1 when the file is not a readable ledger.\n";

constexpr std::string_view kNormalizeHelp =
    "usage: tallywise-ledger normalize FILE\n"
    "\n"
    "Writes the ledger to standard output in the form the app saves: compact JSON, every list\n"
    "present, records repaired or dropped as reading them does, optional fields left out.\n"
    "A wrapped export comes out as the bare snapshot. On an error (exit 1) the output is incomplete.\n";

// Only report takes --from and --to. main passes takesMonths as true to parseCommandLine for
// report alone, so the same options on check or normalize are rejected as unknown.
constexpr std::string_view kReportHelp =
    "usage: tallywise-ledger report FILE [--from YYYY-MM] [--to YYYY-MM]\n"
    "\n"
    "Prints CSV with the header month,category,currency,total: the sum of expenses per calendar\n"
    "month in the local time zone (set TZ to choose another), per category and per currency.\n"
    "  - a subcategory is named \"Parent / Child\"; an expense without a category, or with one the\n"
    "    ledger does not have, has an empty category;\n"
    "  - the currency is that of the expense's account; an expense whose account is missing from\n"
    "    the ledger is counted with an empty currency;\n"
    "  - totals are exact to the cent; rows are sorted by month, category, then currency.\n"
    "\n"
    "options:\n"
    "  --from YYYY-MM  the first month to include\n"
    "  --to YYYY-MM    the last month to include\n";

constexpr const char* kTryHelp = "Try 'tallywise-ledger --help'.";

// Prints the message on standard error and points at the command's help when a command is given,
// otherwise at the program's help. It returns 2 so that callers can end with return
// usageError(...). %.*s is used because a string_view need not end in a null byte.
int usageError(const std::string& message, std::string_view command = {}) {
  std::fprintf(stderr, "tallywise-ledger: %s\n", message.c_str());
  if (command.empty())
    std::fprintf(stderr, "%s\n", kTryHelp);
  else
    std::fprintf(stderr, "Try 'tallywise-ledger %.*s --help'.\n", static_cast<int>(command.size()), command.data());
  return 2;
}

// The result is the exit status: 0 only when flushing standard output succeeds, 1 otherwise.
int print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Looks at every argument after the command. main asks this before parsing them, so report FILE
// --help prints the help even where the other arguments would be refused.
bool wantsHelp(const std::vector<std::string_view>& args) {
  for (auto arg : args)
    if (arg == "--help" || arg == "-h") return true;
  return false;
}

// The command's FILE and its month options.
struct CommandLine {
  std::optional<std::string> file;
  std::optional<std::string_view> from;
  std::optional<std::string_view> to;
};

// Reads the arguments after the command in one pass. A month option is taken as --from VALUE or
// --from=VALUE. Anything else that starts with "-" is an unknown option: --fromage, for example,
// starts with --from but neither equals it nor has '=' after it. On any usage error this prints
// the message, sets exitCode to 2 and returns none.
std::optional<CommandLine> parseCommandLine(std::string_view command, const std::vector<std::string_view>& args,
                                            bool takesMonths, int& exitCode) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (takesMonths && (arg.starts_with("--from") || arg.starts_with("--to"))) {
      const bool isFrom = arg.starts_with("--from");
      const std::string_view name = isFrom ? "--from" : "--to";
      std::optional<std::string_view> value;
      if (arg == name) {
        if (i + 1 == args.size()) {
          exitCode = usageError(std::string(name) + " needs a month (YYYY-MM)", command);
          return std::nullopt;
        }
        // The next argument is taken as the month whatever it looks like: --from --to makes "--to"
        // the month, which parseMonthOption then rejects.
        value = args[++i];
      } else if (arg.size() > name.size() && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
      }
      if (value) {
        (isFrom ? line.from : line.to) = value;
        continue;
      }
    }
    // A lone "-" is not an option: it names standard input as FILE.
    if (arg.size() > 1 && arg[0] == '-') {
      exitCode = usageError("unknown option '" + std::string(arg) + "' for " + std::string(command), command);
      return std::nullopt;
    }
    if (line.file) {
      exitCode = usageError("too many arguments: '" + std::string(arg) + "'", command);
      return std::nullopt;
    }
    line.file = std::string(arg);
  }
  if (!line.file) {
    exitCode = usageError(std::string(command) + " needs a FILE (- for standard input)", command);
    return std::nullopt;
  }
  return line;
}

// Parses an option's value as YYYY-MM. On failure it prints the error against report, the only
// command with months, sets exitCode to 2 and returns none.
std::optional<int> parseMonthOption(std::string_view name, std::string_view value, int& exitCode) {
  auto month = tw::ledgertool::parseMonth(value);
  if (!month)
    exitCode = usageError(std::string(name) + " wants a month as YYYY-MM, not '" + std::string(value) + "'", "report");
  return month;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return usageError("no command given");
  const std::string_view command = args.front();
  // Help and version count only as the first argument; after a command, they belong to that
  // command.
  if (command == "--help" || command == "-h") return print(kProgramHelp);
  // The version macro must expand to a string literal, since it is joined to the text at compile
  // time.
  if (command == "--version") return print("tallywise-ledger " TALLYWISE_APP_VERSION "\n");

  const std::vector<std::string_view> rest(args.begin() + 1, args.end());
  std::string_view help;
  if (command == "check")
    help = kCheckHelp;
  else if (command == "normalize")
    help = kNormalizeHelp;
  else if (command == "report")
    help = kReportHelp;
  else if (command.starts_with("-"))
    return usageError("unknown option '" + std::string(command) + "'");
  else
    return usageError("unknown command '" + std::string(command) + "'");
  if (wantsHelp(rest)) return print(help);

  int exitCode = 0;
  const auto line = parseCommandLine(command, rest, command == "report", exitCode);
  if (!line) return exitCode;
  // check and normalize take no months, so only report goes on below.
  if (command == "check") return tw::ledgertool::runCheck(*line->file);
  if (command == "normalize") return tw::ledgertool::runNormalize(*line->file);

  MonthRange range;
  // The parsed month is stored in the range inside the condition. When it is none, the error is
  // already printed and exitCode is 2.
  if (line->from && !(range.from = parseMonthOption("--from", *line->from, exitCode))) return exitCode;
  if (line->to && !(range.to = parseMonthOption("--to", *line->to, exitCode))) return exitCode;
  // Months are numbered year * 12 + (month - 1), so they compare as numbers: --from 2024-03 is
  // 24290 and --to 2024-02 is 24289, so the range is refused.
  if (range.from && range.to && *range.from > *range.to)
    return usageError("--from " + std::string(*line->from) + " is after --to " + std::string(*line->to), command);
  return tw::ledgertool::runReport(*line->file, range);
}
