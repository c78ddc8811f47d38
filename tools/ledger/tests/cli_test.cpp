// tallywise-ledger as a user runs it: one process per case, with its arguments, standard input
// and time zone, checked by exit code and output.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/required_path.h"

// The process environment, copied by runTool into the tool's own with TZ replaced.
extern char** environ;

namespace {

// Each fixture lies under the path that requiredPath gives for LEDGER_FIXTURES.
std::string fixture(const std::string& name) { return tw::testing::requiredPath("LEDGER_FIXTURES") + "/" + name; }

// Reads in binary, so expected output is compared byte for byte.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// exitCode stays -1 when the tool cannot be spawned, which no case expects.
struct Run {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the tool with `args`, standard input from `stdinPath` (or empty) and TZ set to `tz`.
Run runTool(const std::vector<std::string>& args, const std::string& stdinPath, const std::string& tz) {
  // mkstemp rewrites the XXXXXX in place, hence the writable arrays. These files collect the
  // child's output and are read after it exits.
  char outPath[] = "/tmp/ledger_cli_out_XXXXXX";
  char errPath[] = "/tmp/ledger_cli_err_XXXXXX";
  const int outFd = mkstemp(outPath);
  const int errFd = mkstemp(errPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Without input, standard input is /dev/null, so reading "-" meets end of file at once, as the
  // empty_stdin case expects.
  posix_spawn_file_actions_addopen(&actions, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);

  // Every TZ entry of the parent is dropped before the case's own is added, so the zone the tests
  // run in cannot change a report.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).substr(0, 3) != "TZ=") env.emplace_back(*e);
  env.push_back("TZ=" + tz);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // posix_spawn does not search PATH, so argv[0] is the tool's full path from LEDGER_TOOL.
  std::vector<std::string> argStrings{tw::testing::requiredPath("LEDGER_TOOL")};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  Run run;
  pid_t pid = 0;
  // When spawning fails, the temporary files are still read (empty) and removed.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal becomes 128 plus the signal number, as shells report it, so it never
    // matches the 0, 1 or 2 that the cases expect.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent's descriptors are closed, then the files are read by path and removed.
  close(outFd);
  close(errFd);
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  unlink(outPath);
  unlink(errPath);
  return run;
}

// A temporary file holding a case's text, removed with the object.
class TextFile {
 public:
  // mkstemp creates the file and fixes its name. The text is written through a separate stream by
  // that path, then the descriptor is closed.
  explicit TextFile(const std::string& text) {
    char path[] = "/tmp/ledger_cli_text_XXXXXX";
    const int fd = mkstemp(path);
    path_ = path;
    std::ofstream(path_, std::ios::binary) << text;
    close(fd);
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // The file is removed when the object goes, whether the test passed or not.
  ~TextFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// "$small" in a case's text stands for the text of small.json.
std::string expandText(std::string text) {
  if (text.find("$small") == std::string::npos) return text;
  const std::string small = readFile(fixture("small.json"));
  for (auto at = text.find("$small"); at != std::string::npos; at = text.find("$small", at + small.size()))
    text.replace(at, 6, small);
  return text;
}

// One invocation: its arguments (where "@name" is a fixture and "%text" the case's own file), its
// standard input and time zone, and what must come out.
struct CliCase {
  std::string name;
  std::vector<std::string> args;
  std::string stdinFixture;  // empty: no input; "%text": the case's text
  std::string text;          // a file of the case's own, which "%text" names
  // Cases run in UTC unless zone() sets another, so their months do not depend on the machine.
  std::string tz = "UTC";
  int exitCode = 0;
  std::string stdoutFixture;  // the whole expected output; empty: not compared
  std::vector<std::string> stdoutHas;
  std::vector<std::string> stderrHas;

  // The setters work only on a temporary, so a case is built in one chain from run(...). Each
  // assigns its field with the comma operator, then moves the whole case on.
  CliCase input(std::string fixtureName) && { return stdinFixture = std::move(fixtureName), std::move(*this); }
  CliCase withText(std::string json) && { return text = std::move(json), std::move(*this); }
  CliCase zone(std::string name) && { return tz = std::move(name), std::move(*this); }
  CliCase exits(int code) && { return exitCode = code, std::move(*this); }
  CliCase prints(std::string fixtureName) && { return stdoutFixture = std::move(fixtureName), std::move(*this); }
  CliCase printsPart(std::vector<std::string> parts) && { return stdoutHas = std::move(parts), std::move(*this); }
  CliCase complains(std::vector<std::string> parts) && { return stderrHas = std::move(parts), std::move(*this); }
};

// "@name" in the arguments stands for the fixture of that name.
CliCase run(std::string name, std::vector<std::string> args) {
  CliCase c;
  c.name = std::move(name);
  c.args = std::move(args);
  return c;
}

// Lets gtest show a failing parameter by its name.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class Cli : public testing::TestWithParam<CliCase> {};

// Runs one case: expands its text and arguments, runs the tool, then checks the status, the whole
// output or parts of it, and stderr.
TEST_P(Cli, Runs) {
  const auto& c = GetParam();
  // The temporary file exists for every case, even one with empty text, and is removed when the
  // test ends.
  const TextFile text(expandText(c.text));
  std::vector<std::string> args;
  for (const auto& arg : c.args)
    args.push_back(arg.starts_with("@") ? fixture(arg.substr(1)) : arg == "%text" ? text.path() : arg);
  // The chosen file becomes standard input; an empty string means /dev/null in runTool.
  const std::string input = c.stdinFixture.empty()      ? ""
                            : c.stdinFixture == "%text" ? text.path()
                                                        : fixture(c.stdinFixture);
  const auto result = runTool(args, input, c.tz);
  // stderr is shown on a wrong exit code, since there the tool says why it failed.
  EXPECT_EQ(result.exitCode, c.exitCode) << "stderr: " << result.err;
  if (!c.stdoutFixture.empty()) {
    EXPECT_EQ(result.out, readFile(fixture(c.stdoutFixture)));
  }
  for (const auto& part : c.stdoutHas)
    EXPECT_NE(result.out.find(part), std::string::npos) << part << "\nin:\n" << result.out;
  for (const auto& part : c.stderrHas)
    EXPECT_NE(result.err.find(part), std::string::npos) << part << "\nin:\n" << result.err;
  // A successful run must be silent on stderr, and a failing case must name what it expects there,
  // so no case passes on its exit code alone.
  if (c.exitCode == 0)
    EXPECT_EQ(result.err, "");
  else if (c.stderrHas.empty())
    ADD_FAILURE() << "a failing case must say what it expects on stderr";
}

// Groups: usage errors (status 2), unreadable files (status 1), each command's output, then
// exports judged as JSON.parse would judge them. Damage anywhere makes an export unreadable, a
// repeated member's last value counts, and "snapshot" wins over "ledger" and "data".
const std::vector<CliCase> kCases = {
    // Help, version and usage errors.
    run("help", {"--help"}).printsPart({"usage: tallywise-ledger COMMAND FILE", "report FILE"}),
    run("check_help", {"check", "--help"}).printsPart({"usage: tallywise-ledger check FILE"}),
    run("normalize_help", {"normalize", "-h"}).printsPart({"usage: tallywise-ledger normalize FILE"}),
    run("report_help", {"report", "@small.json", "--help"}).printsPart({"--from YYYY-MM", "TZ"}),
    run("version", {"--version"}).printsPart({"tallywise-ledger 1."}),
    run("no_command", {}).exits(2).complains({"no command given", "--help"}),
    run("unknown_command", {"frobnicate", "@small.json"}).exits(2).complains({"unknown command 'frobnicate'"}),
    run("unknown_global_option", {"--verbose"}).exits(2).complains({"unknown option '--verbose'"}),
    run("unknown_command_option", {"check", "--deep", "@small.json"})
        .exits(2)
        .complains({"unknown option '--deep' for check"}),
    run("month_option_on_check", {"check", "@small.json", "--from", "2024-01"})
        .exits(2)
        .complains({"unknown option '--from'"}),
    run("missing_file_argument", {"normalize"}).exits(2).complains({"needs a FILE"}),
    run("too_many_arguments", {"check", "@small.json", "@export.json"}).exits(2).complains({"too many arguments"}),
    run("month_out_of_range", {"report", "@small.json", "--from", "2024-13"})
        .exits(2)
        .complains({"--from wants a month as YYYY-MM, not '2024-13'"}),
    run("month_badly_written", {"report", "@small.json", "--to=24-1"})
        .exits(2)
        .complains({"--to wants a month as YYYY-MM, not '24-1'"}),
    run("month_missing", {"report", "@small.json", "--to"}).exits(2).complains({"--to needs a month"}),
    run("from_after_to", {"report", "@small.json", "--from", "2024-03", "--to", "2024-02"})
        .exits(2)
        .complains({"--from 2024-03 is after --to 2024-02"}),
    // Files that are no readable ledger.
    run("missing_file", {"check", "@no-such-file.json"})
        .exits(1)
        .complains({"no-such-file.json: cannot open", "No such file"}),
    run("not_json", {"check", "@broken.json"}).exits(1).complains({"broken.json: "}),
    run("not_an_object", {"report", "@array.json"}).exits(1).complains({"not an object"}),
    run("no_ledger_lists", {"normalize", "@not_a_ledger.json"}).exits(1).complains({"holds no ledger lists"}),
    run("empty_stdin", {"check", "-"}).exits(1).complains({"standard input: empty input"}),
    // check: one transaction dropped (amount 0), one repaired (blank title), one category repaired.
    run("check_counts", {"check", "@small.json"})
        .printsPart({"accounts: 3 kept (0 repaired), 0 dropped\n", "transactions: 11 kept (1 repaired), 1 dropped\n",
                     "categories: 4 kept (1 repaired), 0 dropped\n", "debtPlans: 0 kept (0 repaired), 0 dropped\n",
                     "2 repaired, 1 dropped"}),
    run("check_export_from_stdin", {"check", "-"})
        .input("export.json")
        .printsPart({"transactions: 11 kept (1 repaired), 1 dropped\n"}),
    run("check_clean", {"check", "@small.normalized.json"}).printsPart({"clean"}),
    // normalize: the wire form, the same for the bare snapshot, the export and standard input.
    run("normalize", {"normalize", "@small.json"}).prints("small.normalized.json"),
    run("normalize_export", {"normalize", "@export.json"}).prints("small.normalized.json"),
    run("normalize_stdin", {"normalize", "-"}).input("small.json").prints("small.normalized.json"),
    // report: the same instants fall in other months in Auckland (UTC+13 in summer).
    run("report_utc", {"report", "@small.json"}).prints("report.utc.csv"),
    run("report_auckland", {"report", "@small.json"}).zone("Pacific/Auckland").prints("report.auckland.csv"),
    run("report_one_month", {"report", "@export.json", "--from=2024-02", "--to", "2024-02"})
        .prints("report.february.csv"),
    run("report_stdin", {"report", "-"}).input("export.json").prints("report.utc.csv"),
    run("report_empty_range", {"report", "@small.json", "--from", "2030-01"}).prints("report.empty.csv"),
    // An export cut off or followed by more is unreadable, however whole its snapshot.
    run("check_export_with_trailing_text", {"check", "%text"})
        .withText(R"({"snapshot":$small} trailing)")
        .exits(1)
        .complains({"unexpected text after the value"}),
    run("check_export_cut_after_snapshot", {"check", "%text"})
        .withText(R"({"snapshot":$small)")
        .exits(1)
        .complains({"expected ',' or '}'"}),
    run("normalize_export_cut_in_later_member", {"normalize", "%text"})
        .withText(R"({"snapshot":$small,"backups":[{"at":1)")
        .exits(1)
        .complains({"expected ',' or '}'"}),
    run("report_export_followed_by_another_value", {"report", "%text"})
        .withText(R"({"ledger":$small}{})")
        .exits(1)
        .complains({"unexpected text after the value"}),
    run("check_stdin_export_cut", {"check", "-"})
        .withText(R"({"data":$small,"note":")")
        .input("%text")
        .exits(1)
        .complains({"standard input: unterminated string"}),
    run("report_stdin_export_with_trailing_text", {"report", "-"})
        .withText("{\"snapshot\":$small}\n]")
        .input("%text")
        .exits(1)
        .complains({"standard input: unexpected text after the value"}),
    // Members after the snapshot are no damage.
    run("normalize_export_with_members_after_snapshot", {"normalize", "%text"})
        .withText(R"({"snapshot":$small,"backups":[{"at":1,"snapshot":{"accounts":[]}}],"note":"}"})")
        .prints("small.normalized.json"),
    // Of repeated members the last counts; "snapshot" comes before "ledger" before "data".
    run("normalize_repeated_snapshot", {"normalize", "%text"})
        .withText(R"({"snapshot":{"accounts":[]},"snapshot":$small})")
        .prints("small.normalized.json"),
    run("check_repeated_snapshot", {"check", "%text"})
        .withText(R"({"snapshot":$small,"snapshot":{"accounts":[]}})")
        .printsPart({"transactions: 0 kept (0 repaired), 0 dropped\n", "clean"}),
    run("report_repeated_ledger", {"report", "%text"})
        .withText(R"({"ledger":$small,"ledger":{"transactions":[]}})")
        .prints("report.empty.csv"),
    run("report_stdin_repeated_snapshot", {"report", "-"})
        .withText(R"({"snapshot":{"transactions":[]},"snapshot":$small,"data":{"transactions":[]}})")
        .input("%text")
        .prints("report.utc.csv"),
    run("report_snapshot_before_data", {"report", "%text"})
        .withText(R"({"data":{"transactions":[]},"snapshot":$small})")
        .prints("report.utc.csv"),
};

// Each test is named after its case, so names must be unique and made of letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, Cli, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

}  // namespace
