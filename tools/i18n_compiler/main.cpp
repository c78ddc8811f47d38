// i18n_compiler <lang>.json <out.cpp>
//
// Compiles one language's translation file into the C++ table the front end links; the language
// code is the file's name. Any fault in the file stops the build with the file and key named.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "tools/i18n_compiler/catalog.h"
#include "tools/i18n_compiler/table_source.h"

namespace fs = std::filesystem;

namespace {

int fail(std::string_view message) {
  std::cerr << "i18n_compiler: error: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: i18n_compiler <lang>.json <out.cpp>");
  const fs::path input = argv[1];
  const fs::path output = argv[2];

  std::ifstream in(input, std::ios::binary);
  if (!in) return fail("cannot read " + input.string());
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // Named by its place in the sources, not the checkout's absolute path, so that the generated
  // file is the same in every clone and the compiler cache can share it.
  const std::string sourceName = "i18n/" + input.filename().string();
  auto entries = tw::translations::readCatalog(json, sourceName);
  if (!entries) return fail(entries.error().message);
  auto source = tw::translations::tableSource(input.stem().string(), *entries, sourceName);
  if (!source) return fail(sourceName + ": " + source.error().message);

  std::error_code error;
  if (output.has_parent_path()) fs::create_directories(output.parent_path(), error);
  // Written aside and renamed, so that a failed run never leaves half a table to compile.
  fs::path partial = output;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << *source;
    if (!out) return fail("cannot write " + partial.string());
  }
  fs::rename(partial, output, error);
  if (error) return fail("cannot write " + output.string() + ": " + error.message());
  return 0;
}
