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

Bytes read_or_empty(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool write_if_changed(const fs::path& path, std::string_view content) {
  Bytes existing = read_or_empty(path);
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
  fs::path dist, out_dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view flag = argv[i];
    if (flag == "--dist")
      dist = argv[i + 1];
    else if (flag == "--out-dir")
      out_dir = argv[i + 1];
    else
      return fail("unknown option " + std::string(flag));
  }
  if (dist.empty() || out_dir.empty()) return fail("usage: asset_packer --dist <dir> --out-dir <dir>");

  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec) return fail("cannot create " + out_dir.string() + ": " + ec.message());
  out_dir = fs::absolute(out_dir);

  const fs::path table = out_dir / "asset_table.cpp";
  const fs::path blob = out_dir / "assets.bin";
  const fs::path assembly = out_dir / "assets.S";
  const fs::path manifest = out_dir / "assets.manifest";

  Bytes old_manifest = read_or_empty(manifest);
  PackCache cache = load_cache(std::string(old_manifest.begin(), old_manifest.end()), read_or_empty(blob));

  auto packed = pack_directory(dist, cache);
  if (auto* err = std::get_if<PackError>(&packed)) return fail(err->message);

  GeneratedFiles files = generate(std::get<std::vector<PackedAsset>>(packed), blob);
  std::string_view blob_view(reinterpret_cast<const char*>(files.blob.data()), files.blob.size());
  // The manifest goes last, so that it never describes a blob that was not written.
  if (!write_if_changed(blob, blob_view) || !write_if_changed(table, files.table_source) ||
      !write_if_changed(assembly, files.blob_assembly) || !write_if_changed(manifest, files.manifest)) {
    return fail("cannot write the asset table into " + out_dir.string());
  }
  return 0;
}
