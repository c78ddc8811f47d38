// i18n_compiler <lang>.json <out.cpp>
// i18n_compiler --keys <lang>.json <out.h>
//
// Compiles one language's translation file into the C++ table the front end links; the language
// code is the file's name. With --keys it writes the file's keys as the constants code names them
// by instead (tools/i18n_compiler/key_header.h), which the build does for the reference language.
// Any fault in the file stops the build with the file and key named.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "tools/i18n_compiler/catalog.h"
#include "tools/i18n_compiler/key_header.h"
#include "tools/i18n_compiler/table_source.h"

namespace fs = std::filesystem;

namespace {

int fail(std::string_view message) {
  std::cerr << "i18n_compiler: error: " << message << '\n';
  return 1;
}

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Leaves a file that already holds `content` untouched, so that its time stays and the build
// (which re-stats what a command wrote) recompiles nothing that includes it.
int writeIfChanged(const fs::path& output, const std::string& content) {
  if (readFile(output) == content) return 0;
  std::error_code error;
  if (output.has_parent_path()) fs::create_directories(output.parent_path(), error);
  // Written aside and renamed, so that a failed run never leaves half a file to compile.
  fs::path partial = output;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) return fail("cannot write " + partial.string());
  }
  fs::rename(partial, output, error);
  if (error) return fail("cannot write " + output.string() + ": " + error.message());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool keys = argc == 4 && std::string_view(argv[1]) == "--keys";
  if (argc != 3 && !keys) return fail("usage: i18n_compiler [--keys] <lang>.json <out>");
  const fs::path input = argv[keys ? 2 : 1];
  const fs::path output = argv[keys ? 3 : 2];

  const auto json = readFile(input);
  if (!json) return fail("cannot read " + input.string());

  // Named by its place in the sources, not the checkout's absolute path, so that the generated
  // file is the same in every clone and the compiler cache can share it.
  const std::string sourceName = "i18n/" + input.filename().string();
  auto entries = tw::translations::readCatalog(*json, sourceName);
  if (!entries) return fail(entries.error().message);
  auto generated = keys ? tw::translations::keyHeader(*entries, sourceName)
                        : tw::translations::tableSource(input.stem().string(), *entries, sourceName);
  if (!generated) return fail(sourceName + ": " + generated.error().message);
  return writeIfChanged(output, *generated);
}
