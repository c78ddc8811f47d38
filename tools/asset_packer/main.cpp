// asset_packer --dist <front-end build> --out-dir <dir>
//
// Writes asset_table.cpp, assets.bin, assets.S and assets.manifest into <dir>. A file is only
// rewritten when its content changes, so an unchanged front end does not relink the shell.
#include "packer.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>

namespace fs = std::filesystem;
using namespace tallywise::packer;

namespace {

// A file that cannot be opened reads as empty, so a first run with no manifest or blob yet gets an
// empty cache instead of an error.
Bytes readOrEmpty(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Leaves the file untouched when its bytes already equal content, so its timestamp stays the same.
// Otherwise it writes path + ".tmp" and renames that over path, so the target is replaced whole.
// Returns false when the write or the rename fails.
bool writeIfChanged(const fs::path& path, std::string_view content) {
  Bytes existing = readOrEmpty(path);
  if (existing.size() == content.size() &&
      std::equal(existing.begin(), existing.end(), content.begin(),
                 [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
    return true;
  }
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A failed write returns before the rename, so the old file at path stays in place.
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  return !ec;
}

int fail(std::string_view message) {
  std::cerr << "asset_packer: error: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dist, outDir;
  // Flags are read in pairs, and a flag with no value after it is skipped. For example, "--dist a
  // --out-dir" gives argc 4: i=1 reads --dist, then at i=3 the test 4 < 4 stops the loop, outDir
  // stays empty and the usage error follows.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view flag = argv[i];
    if (flag == "--dist")
      dist = argv[i + 1];
    else if (flag == "--out-dir")
      outDir = argv[i + 1];
    else
      return fail("unknown option " + std::string(flag));
  }
  if (dist.empty() || outDir.empty()) return fail("usage: asset_packer --dist <dir> --out-dir <dir>");

  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (ec) return fail("cannot create " + outDir.string() + ": " + ec.message());
  // generate writes the blob's path into the .incbin line of assets.S, so an absolute path there
  // does not depend on the directory the assembler runs in.
  outDir = fs::absolute(outDir);

  const fs::path table = outDir / "asset_table.cpp";
  const fs::path blob = outDir / "assets.bin";
  const fs::path assembly = outDir / "assets.S";
  const fs::path manifest = outDir / "assets.manifest";

  // The previous run's manifest and blob seed the cache; loadCache drops any manifest line whose
  // range falls outside the blob that was read.
  Bytes oldManifest = readOrEmpty(manifest);
  PackCache cache = loadCache(std::string(oldManifest.begin(), oldManifest.end()), readOrEmpty(blob));

  auto packed = packDirectory(dist, cache);
  if (auto* err = std::get_if<PackError>(&packed)) return fail(err->message);

  // The blob path is given only so the assembly stub can name it; generate builds the blob bytes
  // itself.
  GeneratedFiles files = generate(std::get<std::vector<PackedAsset>>(packed), blob);
  std::string_view blobView(reinterpret_cast<const char*>(files.blob.data()), files.blob.size());
  // The manifest goes last, so that it never describes a blob that was not written.
  if (!writeIfChanged(blob, blobView) || !writeIfChanged(table, files.tableSource) ||
      !writeIfChanged(assembly, files.blobAssembly) || !writeIfChanged(manifest, files.manifest)) {
    // The writes stop at the first failure, so files earlier in the chain may already hold the new
    // content.
    return fail("cannot write the asset table into " + outDir.string());
  }
  return 0;
}
